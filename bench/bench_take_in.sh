#!/bin/sh
# Taking the mailing-list corpus in, end to end: the import of its 30,000
# messages plus their word index, beside mairix, `mu index` and
# `notmuch new` on the same messages, in one run. Prints each tool's
# messages/s and peak memory (/usr/bin/time -v). Run by hand, never by CI:
#   bench/bench_take_in.sh [build-dir]   (default build-rel: a Release build)
# VELLUMAR_BENCH_LIMIT=N takes the first N messages (default: all).
# The peers are run when installed (dev-only tools; none is a dependency of
# the project): the script says which are missing and goes on without them.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-rel}
work=${VELLUMAR_BENCH_DIR:-${TMPDIR:-/tmp}/vellumar-bench-take-in}
limit=${VELLUMAR_BENCH_LIMIT:-0}
corpus=/work/shared/corpus/linux-mips-30k.mbox.xz
[ -f "$root/../shared/corpus/linux-mips-30k.mbox.xz" ] && corpus=$root/../shared/corpus/linux-mips-30k.mbox.xz

mkdir -p "$work"
[ -f "$work/corpus.mbox" ] || xz -dc "$corpus" > "$work/corpus.mbox"
rm -rf "$work/netscape" "$work/maildir" "$work/notmuch" "$work/mu" "$work/mairix"
mkdir -p "$work/netscape" "$work/maildir/cur" "$work/maildir/new" "$work/maildir/tmp"
# (a) the Netscape Mail layout the import reads ("From - <date>" lines, CR
# LF ends, mboxrd quoting kept); (b) a Maildir, one file per message with the
# quoting undone, for the peers.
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
    for line in msg[1:]:
        out.write(line.rstrip(b'\n') + b'\r\n')
    with open('%s/cur/%06d.vm:2,S' % (maildir, count), 'wb') as m:
        for line in msg[1:]:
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

# name, then the command: elapsed seconds, messages/s and peak memory.
timed() {
  name=$1; shift
  /usr/bin/time -v -o "$work/time.txt" "$@" > "$work/out.txt" 2>&1 || echo "$name failed (see $work/out.txt)" >&2
  python3 - "$name" "$messages" "$work/time.txt" <<'PY'
import re, sys
name, n, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
t = open(path).read()
m = re.search(r'Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)', t)
parts = [float(x) for x in m.group(1).split(':')] if m else [0]
s = 0
for p in parts:
    s = s * 60 + p
kb = int(re.search(r'Maximum resident set size \(kbytes\): (\d+)', t).group(1))
print('%-26s %8.1f s %8.0f messages/s %8.0f MB peak' % (name, s, n / s if s else 0, kb / 1024))
PY
}
missing() { echo "$1: not installed (skipped)"; }

ninja -C "$build" bench_take_in >/dev/null
VELLUMAR_BENCH_FOLDER="$work/netscape" VELLUMAR_BENCH_DIR="$work" \
  timed "vellumar import+index" "$build/bench/bench_take_in" --benchmark_counters_tabular=true
grep -E "BM_TakeIn|take-in" "$work/out.txt" || cat "$work/out.txt"

if command -v mairix >/dev/null 2>&1; then
  mkdir -p "$work/mairix"
  printf 'base=%s\nmaildir=maildir\nmfolder=mairix/results\ndatabase=%s/mairix/db\n' \
    "$work" "$work" > "$work/mairix/rc"
  timed "mairix" mairix -f "$work/mairix/rc"
else
  missing mairix
fi
if command -v mu >/dev/null 2>&1; then
  mkdir -p "$work/mu"
  mu init --muhome="$work/mu" --maildir="$work/maildir" >/dev/null 2>&1 || true
  timed "mu index" mu index --muhome="$work/mu"
else
  missing "mu index"
fi
if command -v notmuch >/dev/null 2>&1; then
  mkdir -p "$work/notmuch"
  printf '[database]\npath=%s/maildir\n[new]\ntags=\n[search]\nexclude_tags=\n' "$work" \
    > "$work/notmuch/config"
  timed "notmuch new" env NOTMUCH_CONFIG="$work/notmuch/config" notmuch new
else
  missing "notmuch new"
fi
