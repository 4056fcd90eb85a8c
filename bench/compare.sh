#!/usr/bin/env bash
# Every operation beside a peer tool on the same input, for catalogues of
# 100 000 and 1 000 000 records made by `kvtool gen` (with one folder of a
# tenth of the records, the names as a text file and the tree as an ncdu
# export). Times are medians of RUNS runs measured in this one run (the
# listing and the searches: of 3 in-process repeats in each run, since the
# first walk over a freshly opened catalogue varies widely on a busy VM);
# memory is the peak of the process doing the operation (the open included).
#   bench/compare.sh [BUILD_DIR] [RUNS] [SIZES...]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
shift $(( $# > 2 ? 2 : $# ))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)
common=report
rare=draft_99
build=$(cd "$build" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quarvin-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export QT_QPA_PLATFORM=offscreen

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Runs a command, appends "ms KiB" of the whole process to the named file.
whole() { local f=$1; shift; local s; s=$(date +%s%N); /usr/bin/time -f "%M" -o mem.txt "$@" > /dev/null 2>&1 || true; \
  echo "$(( ($(date +%s%N) - s) / 1000 )) $(tail -n1 mem.txt)" >> "$f"; }
# Runs one of our benchmarks, appends "VALUE KiB" for figure KEY of its output.
ours() { local f=$1 key=$2; shift 2; /usr/bin/time -f "%M" -o mem.txt "$@" > figures.txt 2>/dev/null; \
  echo "$(awk -v k="$key" '$1==k{print $2 * 1000}' figures.txt) $(tail -n1 mem.txt)" >> "$f"; }
col() { awk -v c="$1" '{print $c}' "$2" | median; }

printf '| records | operation | Quarvin ms | Quarvin peak MiB | peer | peer ms | peer peak MiB | time ratio |\n'
printf '|---:|---|---:|---:|---|---:|---:|---:|\n'
for n in "${sizes[@]}"; do
  rm -f ./*.t
  "$build/cli/kvtool" gen list.kv --records "$n" --flat $((n / 10)) --seed 1 --names names.txt --ncdu tree.json
  unzip -p list.kv > stream.bin
  for ((i = 0; i < runs; i++)); do
    ours open.t open_ms "$build/bench/bench_open_save" list.kv
    ours save.t save_ms "$build/bench/bench_open_save" list.kv --save saved.kv
    ours list.t list_first_ms "$build/bench/bench_browse" list.kv "$common" 3 "$rare"
    awk '$1=="search_ms"{print $2 * 1000}' figures.txt | paste - <(tail -n1 list.t | cut -d' ' -f2) -d' ' >> common.t
    awk '$1=="search2_ms"{print $2 * 1000}' figures.txt | paste - <(tail -n1 list.t | cut -d' ' -f2) -d' ' >> rare.t
    ours export.t export_ms "$build/bench/bench_export" list.kv out.txt 1
    whole unzip.t unzip -p list.kv
    rm -f z.zip; whole zip.t zip -q -9 z.zip stream.bin
    whole grepc.t grep -F -c -i -- "$common" names.txt
    whole grepr.t grep -F -c -i -- "$rare" names.txt
    whole ncdu.t ncdu -f tree.json -o /dev/null
  done
  row() {  # operation ours.t peer peer.t
    local q qm p pm
    q=$(col 1 "$2"); qm=$(col 2 "$2"); p=$(col 1 "$4"); pm=$(col 2 "$4")
    printf '| %s | %s | %.1f | %.0f | `%s` | %.1f | %.0f | %.2f |\n' "$n" "$1" "$(echo "$q / 1000" | bc -l)" \
      "$(echo "$qm / 1024" | bc -l)" "$3" "$(echo "$p / 1000" | bc -l)" "$(echo "$pm / 1024" | bc -l)" "$(echo "$q / $p" | bc -l)"
  }
  row "open (unpack + read)" open.t "unzip -p" unzip.t
  printf '| %s | list the largest folder (%s entries, painted) | %.1f | %.0f | - | - | - | - |\n' "$n" "$((n / 10))" \
    "$(echo "$(col 1 list.t) / 1000" | bc -l)" "$(echo "$(col 2 list.t) / 1024" | bc -l)"
  row "search '$common' (common)" common.t "grep -F -c -i $common" grepc.t
  row "search '$rare' (rare)" rare.t "grep -F -c -i $rare" grepr.t
  row "save (write + pack)" save.t "zip -9" zip.t
  row "export" export.t "ncdu -f tree.json -o /dev/null" ncdu.t
done
