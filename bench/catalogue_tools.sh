#!/usr/bin/env bash
# kvtool's commands across list files, each beside its anchor, in one run:
#   locate over LISTS lists   beside  unzip -p LIST | grep -c -i -F MASK over the same lists
#   diff of two lists         beside  opening both (kvtool info OLD; kvtool info NEW)
#   to-ncdu / from-ncdu       beside  opening the list (kvtool info)
# with wall seconds and peak memory (/usr/bin/time), medians of RUNS runs.
#   bench/catalogue_tools.sh [BUILD_DIR] [RECORDS] [LISTS] [RUNS]
set -euo pipefail
build=${1:-build}
records=${2:-1000000}
lists=${3:-10}
runs=${4:-3}
build=$(cd "$build" && pwd)
kvtool=$build/cli/kvtool
work=$(mktemp -d "${TMPDIR:-/tmp}/quarvin-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

mask=report
all=()
for ((i = 1; i <= lists; i++)); do
  "$kvtool" gen "list$i.kv" --records "$records" --seed "$i"
  all+=("list$i.kv")
done
# A newer list of the same disk: list1 with five files marked, one commented.
cp list1.kv newer.kv
mapfile -t some < <("$kvtool" find list1.kv .txt | cut -f1 | head -5)
"$kvtool" mark newer.kv needed "${some[@]}"
"$kvtool" comment newer.kv "${some[0]}" "checked"

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
# "SECONDS KIB" of one command line run by bash, from /usr/bin/time -v
timed() {
  /usr/bin/time -v -o t.txt bash -c "$1" > /dev/null 2>&1 || true
  awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]}
              /Maximum resident/ {m = $2} END {printf "%.3f %d\n", s, m}' t.txt
}
run_median() {  # name command: median seconds and peak KiB over the runs
  local t=() m=() a b
  for ((r = 0; r < runs; r++)); do read -r a b < <(timed "$2"); t+=("$a"); m+=("$b"); done
  printf '%s %s\n' "$(printf '%s\n' "${t[@]}" | median)" "$(printf '%s\n' "${m[@]}" | median)"
}

# grep writes its counts to a file: with its output on /dev/null, GNU grep
# stops at the first match, and the anchor would time only a list's start.
grep_line="for l in ${all[*]}; do unzip -p \$l | grep -c -i -F $mask; done > grep-counts.txt"
read -r loc_t loc_m < <(run_median locate "'$kvtool' locate $mask ${all[*]}")
read -r grep_t grep_m < <(run_median grep "$grep_line")
read -r one_t one_m < <(run_median locate1 "'$kvtool' locate $mask list1.kv")
read -r diff_t diff_m < <(run_median diff "'$kvtool' diff list1.kv newer.kv")
read -r open_t open_m < <(run_median open "'$kvtool' info list1.kv; '$kvtool' info newer.kv")
read -r info_t info_m < <(run_median info "'$kvtool' info list1.kv")
read -r to_t to_m < <(run_median to-ncdu "'$kvtool' to-ncdu list1.kv tree.json")
read -r from_t from_m < <(run_median from-ncdu "'$kvtool' from-ncdu tree.json back.kv")

# The answers agree: as many matches as grep counts lines holding the mask
# (each name is one record, so for these lists a match is a line of grep's
# count only when its record holds no newline; shown, not asserted).
matches=$("$kvtool" locate "$mask" "${all[@]}" | wc -l)
changes=$("$kvtool" diff list1.kv newer.kv | wc -l || true)

ratio() { echo "$1 / $2" | bc -l; }
printf '%-44s %9s %9s %7s %10s %10s\n' "operation ($records records a list)" "kvtool s" "anchor s" "ratio" "kvtool KiB" "anchor KiB"
printf '%-44s %9.2f %9.2f %7.2f %10d %10d   anchor: unzip -p | grep -c -i -F, %d lists\n' \
  "locate $mask over $lists lists ($matches matches)" "$loc_t" "$grep_t" "$(ratio "$loc_t" "$grep_t")" "$loc_m" "$grep_m" "$lists"
printf '%-44s %9.2f %9s %7s %10d %10s   memory of one list beside ten: the same\n' \
  "locate $mask over 1 list" "$one_t" "" "" "$one_m" ""
printf '%-44s %9.2f %9.2f %7.2f %10d %10d   anchor: kvtool info OLD; kvtool info NEW\n' \
  "diff ($changes lines)" "$diff_t" "$open_t" "$(ratio "$diff_t" "$open_t")" "$diff_m" "$open_m"
printf '%-44s %9.2f %9.2f %7.2f %10d %10d   anchor: kvtool info LIST\n' \
  "to-ncdu" "$to_t" "$info_t" "$(ratio "$to_t" "$info_t")" "$to_m" "$info_m"
printf '%-44s %9.2f %9.2f %7.2f %10d %10d   anchor: kvtool info LIST (%d MB export)\n' \
  "from-ncdu" "$from_t" "$info_t" "$(ratio "$from_t" "$info_t")" "$from_m" "$info_m" "$(( $(stat -c %s tree.json) / 1000000 ))"
echo "medians of $runs runs"
