#!/bin/sh
# Word-index benchmark beside notmuch and mu on the same messages.
#
#   bench/bench_index.sh [build-dir]
#
# Unpacks the mailing-list corpus into a temporary folder, writes it as a
# maildir for notmuch and mu (one file per message, LF line ends as in the
# mbox), times their indexing and the same searches, then runs bench_index
# (which stores the messages as mail with CR LF line ends and indexes them).
# Nothing is written into the source tree.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-wordindex}
corpus=${VELLUMAR_CORPUS_XZ:-$here/../shared/corpus/linux-mips-30k.mbox.xz}
[ -f "$corpus" ] || corpus=/work/shared/corpus/linux-mips-30k.mbox.xz

need=""
command -v notmuch >/dev/null 2>&1 || need="$need notmuch"
command -v mu >/dev/null 2>&1 || need="$need maildir-utils"
if [ -n "$need" ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get install -y $need
fi

work=$(mktemp -d /tmp/vellumar-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
xz -dc "$corpus" > "$work/corpus.mbox"
python3 - "$work/corpus.mbox" "$work/Maildir" <<'PY'
import os, re, sys
src, dst = sys.argv[1], sys.argv[2]
for d in ("cur", "new", "tmp"):
    os.makedirs(os.path.join(dst, d), exist_ok=True)
data = open(src, "rb").read()
msgs = re.split(rb"(?m)^From .*\n", data)[1:]
unquote = re.compile(rb"(?m)^>(>*From )")
for i, m in enumerate(msgs):
    with open(os.path.join(dst, "cur", "%06d.bench:2," % i), "wb") as f:
        f.write(unquote.sub(rb"\1", m))
print(len(msgs), "messages in the maildir")
PY

ms() { date +%s%N; }
report() { echo "$1: $(( ($3 - $2) / 1000000 )) ms $4"; }

echo "== notmuch $(notmuch --version 2>/dev/null | head -1)"
export NOTMUCH_CONFIG="$work/notmuch-config"
printf '[database]\npath=%s\n[new]\ntags=\n[search]\nexclude_tags=\n' "$work/Maildir" > "$NOTMUCH_CONFIG"
t0=$(ms); notmuch new --quiet; t1=$(ms)
n=$(notmuch count '*')
report "notmuch new" "$t0" "$t1" "($n messages, $(( n * 1000 / ( (t1 - t0) / 1000000 + 1) )) messages/s)"
for q in 'compiler' 'compiler and gcc' 'compiler and not gcc' '"cross compiler"' 'interr*'; do
  t0=$(ms); c=$(notmuch search --output=messages "$q" | wc -l); t1=$(ms)
  report "notmuch search $q" "$t0" "$t1" "($c hits)"
done

echo "== mu $(mu --version 2>/dev/null | head -1)"
mu init --muhome="$work/mu" --maildir="$work/Maildir" >/dev/null
t0=$(ms); mu index --muhome="$work/mu" --quiet >/dev/null 2>&1 || true; t1=$(ms)
report "mu index" "$t0" "$t1" ""
for q in 'compiler' 'compiler AND gcc' 'compiler AND NOT gcc' '"cross compiler"' 'interr*'; do
  t0=$(ms); c=$(mu find --muhome="$work/mu" --fields=i "$q" 2>/dev/null | wc -l); t1=$(ms)
  report "mu find $q" "$t0" "$t1" "($c hits)"
done

echo "== word index"
VELLUMAR_CORPUS="$work/corpus.mbox" "$build/bench/bench_index"
