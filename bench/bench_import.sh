#!/bin/sh
# End-to-end import speed over a real mail corpus, beside three mail
# indexers on the same messages. Run by hand, never by CI:
#   bench/bench_import.sh [build-dir]   (default build-import; a Release build
#                                        gives the representative figure)
# VELLUMAR_BENCH_LIMIT=N takes the first N messages (default: all 30,000).
#
# What it does:
#  1. installs notmuch, maildir-utils (mu) and mairix with apt-get when
#     missing;
#  2. unpacks /work/shared/corpus/linux-mips-30k.mbox.xz into a work folder
#     (never into the repository) and converts it, with the python below,
#     into (a) the Netscape Mail layout the import reads: each mbox envelope
#     line becomes "From - <date>", every line ends in CR LF, the body keeps
#     its mboxrd quoting; and (b) a Maildir with one file per message
#     (quoting undone) for the three indexers;
#  3. runs bench_import (the whole import run: conversion into the staging
#     files and storing into a mail database) and times `notmuch new`,
#     `mu index` and `mairix` over the Maildir; prints messages/s for each.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-import}
work=${VELLUMAR_BENCH_DIR:-${TMPDIR:-/tmp}/vellumar-bench-import}
limit=${VELLUMAR_BENCH_LIMIT:-0}
corpus=/work/shared/corpus/linux-mips-30k.mbox.xz

need=""
command -v notmuch >/dev/null 2>&1 || need="$need notmuch"
command -v mu >/dev/null 2>&1 || need="$need maildir-utils"
command -v mairix >/dev/null 2>&1 || need="$need mairix"
if [ -n "$need" ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq && $sudo apt-get install -y -qq $need
fi

mkdir -p "$work"
if [ ! -f "$work/corpus.mbox" ]; then
  xz -dc "$corpus" > "$work/corpus.mbox"
fi
rm -rf "$work/netscape" "$work/maildir" "$work/notmuch" "$work/mu" "$work/mairix"
mkdir -p "$work/netscape" "$work/maildir/cur" "$work/maildir/new" "$work/maildir/tmp"
python3 - "$work/corpus.mbox" "$work/netscape/Inbox" "$work/maildir" "$limit" <<'PY'
import re, sys
src, netscape, maildir, limit = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
quoted = re.compile(rb'^>(>*From )')
count = 0
msg = []
def flush(out):
    global count, msg
    if not msg:
        return
    count += 1
    envelope = msg[0].rstrip(b'\n')
    date = envelope.split(b' ', 2)[2] if envelope.count(b' ') >= 2 else b''
    out.write(b'From - ' + date + b'\r\n')
    body = msg[1:]
    for line in body:
        out.write(line.rstrip(b'\n') + b'\r\n')
    with open('%s/cur/%06d.vm:2,S' % (maildir, count), 'wb') as m:
        for line in body:
            m.write(quoted.sub(rb'\1', line))
    msg = []
with open(src, 'rb') as f, open(netscape, 'wb') as out:
    prev_blank = True
    for line in f:
        if line.startswith(b'From ') and prev_blank:
            flush(out)
            if limit and count >= limit:
                break
        msg.append(line)
        prev_blank = line.strip() == b''
    if not (limit and count >= limit):
        flush(out)
print(count, file=open(netscape + '.count', 'w'))
PY
messages=$(cat "$work/netscape/Inbox.count")
echo "messages: $messages"

rate() { # name seconds
  python3 -c "import sys; n=int(sys.argv[2]); s=float(sys.argv[3]); print('%-22s %8.1f s %10.0f messages/s' % (sys.argv[1], s, n/s if s else 0))" "$1" "$messages" "$2"
}
timed() { # name command...
  name=$1; shift
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || echo "$name failed" >&2
  end=$(date +%s.%N)
  rate "$name" "$(python3 -c "print($end-$start)")"
}

ninja -C "$build" bench_import >/dev/null
VELLUMAR_BENCH_FOLDER="$work/netscape" VELLUMAR_BENCH_DIR="$work" \
  "$build/bench/bench_import" --benchmark_counters_tabular=true

mkdir -p "$work/notmuch"
cat > "$work/notmuch/config" <<CFG
[database]
path=$work/maildir
[new]
tags=unread;inbox;
[search]
exclude_tags=
[maildir]
synchronize_flags=false
CFG
timed "notmuch new" env NOTMUCH_CONFIG="$work/notmuch/config" notmuch new

mkdir -p "$work/mu"
env MUHOME="$work/mu" mu init --muhome="$work/mu" --maildir="$work/maildir" >/dev/null 2>&1 || true
timed "mu index" mu index --muhome="$work/mu"

mkdir -p "$work/mairix"
cat > "$work/mairix/rc" <<CFG
base=$work
maildir=maildir
mfolder=mairix/results
database=$work/mairix/db
CFG
timed "mairix" mairix -f "$work/mairix/rc"
