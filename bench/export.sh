#!/usr/bin/env bash
# The text export of a generated catalogue beside ncdu on the same tree, in
# one run: the export step inside the process (walk and write the text
# file), and `ncdu -f TREE.json -o /dev/null` (ncdu reads the tree's file
# list and writes it out again). Both files come from one `kvtool gen`.
#   bench/export.sh [BUILD_DIR] [RECORDS] [RUNS]
set -euo pipefail
build=${1:-build}
records=${2:-1000000}
runs=${3:-5}
build=$(cd "$build" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quarvin-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$build/cli/kvtool" gen list.kv --records "$records" --seed 1 --ncdu tree.json
"$build/bench/bench_export" list.kv out.txt "$runs" > figures.txt

ncdu_ms=()
for ((i = 0; i < runs; i++)); do
  start=$(date +%s%N)
  ncdu -f tree.json -o /dev/null > /dev/null 2>&1
  ncdu_ms+=("$(( ($(date +%s%N) - start) / 1000 ))")
done
n=$(printf '%s\n' "${ncdu_ms[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)] / 1000}')
e=$(awk '$1=="export_ms"{print $2}' figures.txt)
printf '%-48s %10s\n' "figure ($records records, medians of $runs)" "ms"
printf '%-48s %10s   %s bytes\n' "export step (walk + write the text file)" "$e" "$(awk '$1=="export_bytes"{print $2}' figures.txt)"
printf '%-48s %10s   %s bytes of JSON\n' "ncdu -f tree.json -o /dev/null" "$n" "$(stat -c %s tree.json)"
printf '%-48s %10.2f\n' "export / ncdu" "$(echo "$e / $n" | bc -l)"
