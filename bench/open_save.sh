#!/usr/bin/env bash
# Opening and saving a generated catalogue, side by side with Info-ZIP on the
# same file: open (unpack + read) beside `unzip -p`, save (write + pack)
# beside `zip -9` of the same stream, and peak memory per record.
#   bench/open_save.sh [BUILD_DIR] [RECORDS] [RUNS]
set -euo pipefail
build=${1:-build}
records=${2:-1000000}
runs=${3:-3}
build=$(cd "$build" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quarvin-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$build/cli/kvtool" gen list.kv --records "$records" --seed 1
unzip -p list.kv > stream.bin

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
# wall seconds and peak KiB of one command, from /usr/bin/time
timed() { /usr/bin/time -f "%e %M" -o t.txt "$@" > /dev/null; cat t.txt; }

open_t=(); open_m=(); save_m=(); unzip_t=(); save_t=(); zip_t=()
for ((i = 0; i < runs; i++)); do
  /usr/bin/time -f "%M" -o mem.txt "$build/bench/bench_open_save" list.kv > stages.txt
  open_t+=("$(awk '$1=="open_ms"{printf "%.3f", $2/1000}' stages.txt)")
  open_m+=("$(cat mem.txt)")
  /usr/bin/time -f "%M" -o mem.txt "$build/bench/bench_open_save" list.kv --save saved.kv > stages.txt
  save_t+=("$(awk '$1=="save_ms"{printf "%.3f", $2/1000}' stages.txt)")
  save_m+=("$(cat mem.txt)")
  read -r t m < <(timed unzip -p list.kv); unzip_t+=("$t")
  rm -f z.zip
  read -r t m < <(timed zip -q -9 z.zip stream.bin); zip_t+=("$t")
done
o=$(printf '%s\n' "${open_t[@]}" | median)
u=$(printf '%s\n' "${unzip_t[@]}" | median)
s=$(printf '%s\n' "${save_t[@]}" | median)
z=$(printf '%s\n' "${zip_t[@]}" | median)
m=$(printf '%s\n' "${open_m[@]}" | median)
sm=$(printf '%s\n' "${save_m[@]}" | median)
# The saved stream equals the original but for the root's name, which is
# written empty when it holds a backslash (as "C:\" does).
cmp <(unzip -p saved.kv | head -c 256) <(head -c 256 stream.bin) &&
  cmp <(unzip -p saved.kv | tail -c +513) <(tail -c +513 stream.bin) &&
  echo "saved stream identical to the original (root name aside)"
printf '%-28s %10s %10s %8s\n' "operation ($records records)" "quarvin s" "peer s" "ratio"
printf '%-28s %10.2f %10.2f %8.2f   peer: unzip -p\n' "open (unpack + read)" "$o" "$u" "$(echo "$o / $u" | bc -l)"
printf '%-28s %10.2f %10.2f %8.2f   peer: zip -9\n' "save (write + pack)" "$s" "$z" "$(echo "$s / $z" | bc -l)"
printf 'peak memory: open %d KiB (%.0f bytes per record); open and save %d KiB (%.0f bytes per record); medians of %d runs\n' \
  "$m" "$(echo "$m * 1024 / $records" | bc -l)" "$sm" "$(echo "$sm * 1024 / $records" | bc -l)" "$runs"
