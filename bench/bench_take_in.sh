#!/bin/sh
# Taking the mailing-list corpus in, end to end: the import of its messages
# plus their word index, beside mairix, `mu index` and `notmuch new` on the
# same messages, in one run. Run by hand, never by CI:
#
#   bench/bench_take_in.sh [SIZE [LAST [build-dir]]]
#
# SIZE: how many messages of the corpus (default all); LAST: how many of
# them (the last ones) come in a second file, taken in after the others:
# the incremental case (default 1000; 0 for none). build-dir: a Release
# build (default build-rel).
#
# The corpus is the shared 30,000 messages, or the mbox named in
# VELLUMAR_BENCH_CORPUS (for example the full archive that
# ../shared/corpus/README.md says how to build). The import reads them in
# the Netscape Mail layout ("From - <date>" lines, CR LF ends, mboxrd quoting
# kept); the peers read a Maildir, one file per message with the quoting
# undone (mairix refuses an mbox of more than 65,536 messages).
#
# Vellumar and mairix run alternately, VELLUMAR_BENCH_ROUNDS rounds
# (default 3), the starting tool rotated each round; the ratios are worked
# out per round and their median printed. VELLUMAR_BENCH_BASE=<another
# build dir> adds that build to each round (before and after in one run).
# mu and notmuch run once (dev-only tools, none a dependency of the project;
# missing ones are skipped; VELLUMAR_BENCH_PEERS=0 leaves them out). Prints seconds, messages/s and peak memory
# (/usr/bin/time -v) per tool, the word index's bytes per message beside
# mairix's database (Vellumar's also without the word finder's scan file,
# .vmscan), and the ratios.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-0}
last=${2:-1000}
build=${3:-$root/build-rel}
work=${VELLUMAR_BENCH_DIR:-${TMPDIR:-/tmp}/vellumar-bench-take-in}
rounds=${VELLUMAR_BENCH_ROUNDS:-3}
base=${VELLUMAR_BENCH_BASE:-}
corpus=${VELLUMAR_BENCH_CORPUS:-}
if [ -z "$corpus" ]; then
  corpus=/work/shared/corpus/linux-mips-30k.mbox.xz
  [ -f "$root/../shared/corpus/linux-mips-30k.mbox.xz" ] &&
    corpus=$root/../shared/corpus/linux-mips-30k.mbox.xz
fi

mkdir -p "$work"
case "$corpus" in
  *.xz) [ -f "$work/corpus.mbox" ] || xz -dc "$corpus" > "$work/corpus.mbox"
        mbox=$work/corpus.mbox ;;
  *) mbox=$corpus ;;
esac
rm -rf "$work/netscape" "$work/maildir" "$work/second" "$work/notmuch" "$work/mu" "$work/mairix"
mkdir -p "$work/netscape" "$work/maildir/cur" "$work/maildir/new" "$work/maildir/tmp" \
  "$work/second"
# The first SIZE - LAST messages into netscape/Inbox and maildir/cur, the
# last LAST into netscape/Second and second/ (moved into the Maildir for the
# peers' second run).
python3 - "$mbox" "$work" "$size" "$last" <<'PY'
import re, sys
src, work, size, last = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
quoted = re.compile(rb'^>(>*From )')
msgs = []
with open(src, 'rb') as f:
    prev_blank, msg = True, None
    for line in f:
        if line.startswith(b'From ') and prev_blank:
            if msg:
                msgs.append(msg)
                if size and len(msgs) >= size:
                    msg = None
                    break
            msg = []
        if msg is not None:
            msg.append(line)
        prev_blank = line.strip() == b''
    if msg and not (size and len(msgs) >= size):
        msgs.append(msg)
last = min(last, max(len(msgs) - 1, 0))
first = len(msgs) - last
outs = [open(work + '/netscape/Inbox', 'wb'), open(work + '/netscape/Second', 'wb')]
for n, msg in enumerate(msgs):
    out = outs[0 if n < first else 1]
    envelope = msg[0].rstrip(b'\n')
    date = envelope.split(b' ', 2)[2] if envelope.count(b' ') >= 2 else b''
    out.write(b'From - ' + date + b'\r\n')
    for line in msg[1:]:
        out.write(line.rstrip(b'\n') + b'\r\n')
    where = work + ('/maildir/cur' if n < first else '/second')
    with open('%s/%06d.vm:2,S' % (where, n + 1), 'wb') as m:
        for line in msg[1:]:
            m.write(quoted.sub(rb'\1', line))
for out in outs:
    out.close()
print(len(msgs), last, file=open(work + '/counts', 'w'))
PY
read messages last < "$work/counts"
echo "messages: $messages (the last $last in a second file); rounds: $rounds"

ninja -C "$build" bench_take_in >/dev/null
[ -z "$base" ] || ninja -C "$base" bench_take_in >/dev/null 2>&1 || true
if ! command -v mairix >/dev/null 2>&1; then
  echo "mairix: not installed (the ratios need it: apt-get install mairix)" >&2
  exit 1
fi

# One tool's take-in: NAME then the command; appends "name first second
# peakKB" to results (seconds; second 0 without a second part).
results=$work/results.txt
: > "$results"
vellumar() {
  name=$1; dir=$2
  rm -rf "$work/vellumar"
  mkdir -p "$work/vellumar"
  second=""
  [ "$last" -gt 0 ] && second=Second
  VELLUMAR_BENCH_FOLDER="$work/netscape" VELLUMAR_BENCH_DIR="$work/vellumar" \
    VELLUMAR_BENCH_SECOND="$second" VELLUMAR_BENCH_KEEP=1 \
    /usr/bin/time -v -o "$work/time.txt" "$dir/bench/bench_take_in" \
    --benchmark_out="$work/take-in.json" --benchmark_out_format=json > "$work/out.txt" 2>&1 ||
    { echo "$name failed (see $work/out.txt)" >&2; return; }
  python3 - "$name" "$work" "$results" <<'PY'
import json, re, sys, os
name, work, results = sys.argv[1:4]
b = json.load(open(work + '/take-in.json'))['benchmarks'][0]
kb = int(re.search(r'Maximum resident set size \(kbytes\): (\d+)', open(work + '/time.txt').read()).group(1))
index = scan = 0
for d, _, files in os.walk(work + '/vellumar'):
    for f in files:
        if f.upper().startswith(('IDX028.DAT', 'IDX029.TPS')):
            index += os.path.getsize(os.path.join(d, f))
        if f.upper() == 'IDX028.DAT.VMSCAN':
            scan += os.path.getsize(os.path.join(d, f))
print(name, b['take-in s'], b.get('second s', 0), kb, index, index - scan, file=open(results, 'a'))
PY
}
mairix_run() {
  rm -rf "$work/mairix"
  mkdir -p "$work/mairix"
  printf 'base=%s\nmaildir=maildir\nmfolder=mairix/results\ndatabase=%s/mairix/db\n' \
    "$work" "$work" > "$work/mairix/rc"
  python3 - "$work" "$results" "$last" <<'PY'
import os, resource, subprocess, sys, time, glob, shutil
work, results, last = sys.argv[1], sys.argv[2], int(sys.argv[3])
def run():
    t = time.monotonic()
    subprocess.run(['mairix', '-f', work + '/mairix/rc'], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    return time.monotonic() - t
first = run()
second = 0
moved = []
if last:
    for f in sorted(glob.glob(work + '/second/*')):
        dest = work + '/maildir/cur/' + os.path.basename(f)
        shutil.copy(f, dest)
        moved.append(dest)
    second = run()
kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
size = os.path.getsize(work + '/mairix/db')
for m in moved:
    os.remove(m)
print('mairix', first, second, kb, size, size, file=open(results, 'a'))
PY
}

round=0
while [ "$round" -lt "$rounds" ]; do
  if [ $((round % 2)) -eq 0 ]; then
    vellumar vellumar "$build"; [ -z "$base" ] || vellumar base "$base"; mairix_run
  else
    mairix_run; [ -z "$base" ] || vellumar base "$base"; vellumar vellumar "$build"
  fi
  echo "round $((round + 1)):"; tail -n "$([ -z "$base" ] && echo 2 || echo 3)" "$results"
  round=$((round + 1))
done

# The peers that are slower by far: once, on the first part.
peer() {
  python3 - "$results" "$@" <<'PY'
import resource, subprocess, sys, time
results, name, cmd = sys.argv[1], sys.argv[2], sys.argv[3:]
t = time.monotonic()
if subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
    print(name, 'failed', file=sys.stderr)
t = time.monotonic() - t
kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print(name, t, 0, kb, 0, 0, file=open(results, 'a'))
PY
}
if [ "${VELLUMAR_BENCH_PEERS:-1}" = 0 ]; then
  :
elif command -v mu >/dev/null 2>&1; then
  mkdir -p "$work/mu"
  mu init --muhome="$work/mu" --maildir="$work/maildir" >/dev/null 2>&1 || true
  peer mu mu index --muhome="$work/mu"
else
  echo "mu index: not installed (skipped)"
fi
if [ "${VELLUMAR_BENCH_PEERS:-1}" = 0 ]; then
  :
elif command -v notmuch >/dev/null 2>&1; then
  mkdir -p "$work/notmuch"
  printf '[database]\npath=%s/maildir\n[new]\ntags=\n[search]\nexclude_tags=\n' "$work" \
    > "$work/notmuch/config"
  peer notmuch env NOTMUCH_CONFIG="$work/notmuch/config" notmuch new
else
  echo "notmuch new: not installed (skipped)"
fi

python3 - "$results" "$messages" "$last" <<'PY'
import statistics, sys
results, n, last = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rows = [l.split() for l in open(results) if l.strip()]
by = {}
for r in rows:
    by.setdefault(r[0], []).append([float(x) for x in r[1:]])
med = lambda xs: statistics.median(xs) if xs else float('nan')
first_n = n - last
print()
# bytes/msg: the word index (Vellumar: word list, its kept files and the
# pairs); "w/o scan": without the word finder's scan file (.vmscan).
print('%-10s %10s %10s %12s %10s %10s %10s' % ('tool', 'take-in s', 'msg/s', 'last %d s' % last,
                                              'peak MB', 'bytes/msg', 'w/o scan'))
for name, rs in by.items():
    t = med([r[0] for r in rs])
    print('%-10s %10.2f %10.0f %12.3f %10.0f %10.0f %10.0f' % (
        name, t, first_n / t if t else 0, med([r[1] for r in rs]),
        max(r[2] for r in rs) / 1024, med([r[3] for r in rs]) / n if rs[0][3] else 0,
        med([r[4] for r in rs]) / n if rs[0][4] else 0))
m = by.get('mairix', [])
for tool in ('vellumar', 'base'):
    v = by.get(tool, [])
    k = min(len(v), len(m))
    if not k:
        continue
    print('%s / mairix (median of %d rounds): take-in %.2f, last %d %.2f, bytes/msg %.2f'
          ' (w/o scan %.2f)' % (
        tool, k, med([v[i][0] / m[i][0] for i in range(k)]), last,
        med([v[i][1] / m[i][1] for i in range(k)]) if last else float('nan'),
        med([v[i][3] / m[i][3] for i in range(k)]), med([v[i][4] / m[i][4] for i in range(k)])))
for peer in ('mu', 'notmuch'):
    if peer in by and 'vellumar' in by:
        print('%s take-in / vellumar: %.1f' % (peer, by[peer][0][0] / med([r[0] for r in by['vellumar']])))
PY
