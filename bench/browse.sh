#!/usr/bin/env bash
# Browsing on a generated catalogue of RECORDS records holding one folder of
# FLAT entries: listing that folder until the report list has painted, the
# folders-first order beside the plain double loop, and the search for a
# mask over every name beside `grep -F -c -i` over a file of the same names,
# timed in the same run.
#   bench/browse.sh [BUILD_DIR] [RECORDS] [FLAT] [MASK] [RUNS]
set -euo pipefail
build=${1:-build}
records=${2:-1000000}
flat=${3:-100000}
mask=${4:-report}
runs=${5:-7}
build=$(cd "$build" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quarvin-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$build/cli/kvtool" gen list.kv --records "$records" --flat "$flat" --seed 1 --names names.txt
QT_QPA_PLATFORM=offscreen "$build/bench/bench_browse" list.kv "$mask" "$runs" 2>/dev/null > figures.txt

# grep's own time: median of RUNS whole runs, in milliseconds.
grep_ms=()
for ((i = 0; i < runs; i++)); do
  start=$(date +%s%N)
  found=$(grep -F -c -i -- "$mask" names.txt)
  grep_ms+=("$(( ($(date +%s%N) - start) / 1000 ))")
done
g=$(printf '%s\n' "${grep_ms[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)] / 1000}')
get() { awk -v k="$1" '$1==k{print $2}' figures.txt; }

printf '%-44s %12s\n' "figure ($records records)" "value"
printf '%-44s %12s\n' "entries listed" "$(get listed_entries)"
printf '%-44s %9s ms\n' "first listing, painted" "$(get list_first_ms)"
printf '%-44s %9s ms\n' "listing again, painted (median)" "$(get list_ms)"
printf '%-44s %9s ms\n' "folders first, $(get order_entries) mixed entries" "$(get order_linear_ms)"
printf '%-44s %9s ms\n' "the same by the plain double loop" "$(get order_double_loop_ms)"
printf '%-44s %9s ms   found %s\n' "search '$mask' (median)" "$(get search_ms)" "$(get search_found)"
printf '%-44s %12s\n' "  list entries it followed one by one" "$(get search_entries_followed)"
printf '%-44s %9s ms\n' "  again, the listed folder's list reversed" "$(get search_reordered_ms)"
printf '%-44s %12s\n' "  list entries it followed one by one" "$(get search_reordered_entries_followed)"
printf '%-44s %9s ms   found %s\n' "grep -F -c -i over the names (median)" "$g" "$found"
printf '%-44s %12.2f\n' "search / grep" "$(echo "$(get search_ms) / $g" | bc -l)"
