#!/usr/bin/env bash
# Every operation beside a peer tool on the same input, for catalogues made
# by `kvtool gen` (with one folder of a tenth of the records, the names as a
# text file and the tree as an ncdu export): by default 100 000 and
# 1 000 000 records; pass sizes to choose (7158278 is the largest list that
# can be saved). Times are medians of RUNS runs measured in this one run (the
# listing, the searches and the export: of 3 in-process repeats in each run,
# since the first walk over a freshly opened catalogue, and the first write
# of hundreds of megabytes after an open, vary widely on a busy VM);
# peak memory is the whole process's (the open included); "anon B/rec" is the
# anonymous resident memory per record after the operation (RssAnon: heap,
# records and their compact copies), "file MiB" the file-backed resident
# memory (RssFile + RssShmem: the mapped catalogue stream, shared with the
# page cache). ns/rec is the operation's in-process time per record.
#   bench/compare.sh [BUILD_DIR] [RUNS] [SIZES...]
# Environment:
#   QUARVIN_BENCH_DATA=DIR  keep the generated lists (and the names, the ncdu
#                           tree and the unpacked stream) in DIR and reuse them
#   QUARVIN_BENCH_NO_SAVE=1 leave out the save row and its `zip -9` peer (minutes
#                           at millions of records)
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
data=${QUARVIN_BENCH_DATA:-$work}
mkdir -p "$data"
data=$(cd "$data" && pwd)
nosave=${QUARVIN_BENCH_NO_SAVE:-0}
cd "$work"
export QT_QPA_PLATFORM=offscreen

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Runs a command, appends "ms KiB" of the whole process to the named file.
# Its output goes to OUT (default /dev/null): grep's must go to a file, since
# GNU grep stops at the first match when its output is /dev/null.
# Each timed command starts with the disk settled: without the sync, what a
# step left to write back (an open's unpacked stream is gigabytes) slows the
# writes of the next one, whichever tool that is.
whole() { local f=$1; shift; local s; sync; s=$(date +%s%N); /usr/bin/time -f "%M" -o mem.txt "$@" > "${OUT:-/dev/null}" 2>/dev/null || true; \
  echo "$(( ($(date +%s%N) - s) / 1000 )) $(tail -n1 mem.txt)" >> "$f"; }
# Runs one of our benchmarks, appends "VALUE KiB" for figure KEY of its output.
ours() { local f=$1 key=$2; shift 2; sync; /usr/bin/time -f "%M" -o mem.txt "$@" > figures.txt 2>/dev/null; \
  echo "$(awk -v k="$key" '$1==k{print $2 * 1000}' figures.txt) $(tail -n1 mem.txt)" >> "$f"; }
# Appends "ANON_BYTES_PER_RECORD FILE_KIB NS_PER_RECORD" from the last benchmark's figures.
extra() { local f=$1 prefix=$2 nskey=${3:-none}; awk -v p="$prefix" -v n="$nskey" \
  '$1==p"_anon_bytes_per_record"{a=$2} $1==p"_file_kb"{m=$2} $1==n{r=$2} END{print a+0, m+0, r+0}' figures.txt >> "$f"; }
col() { awk -v c="$1" '{print $c}' "$2" | median; }

printf '| records | operation | Quarvin ms | ns/rec | Quarvin peak MiB | anon B/rec | file MiB | peer | peer ms | peer peak MiB | time ratio |\n'
printf '|---:|---|---:|---:|---:|---:|---:|---|---:|---:|---:|\n'
for n in "${sizes[@]}"; do
  rm -f ./*.t ./*.x
  list=$data/list-$n.kv names=$data/names-$n.txt tree=$data/tree-$n.json stream=$data/stream-$n.bin
  if [ ! -f "$list" ] || [ ! -f "$names" ] || [ ! -f "$tree" ]; then
    "$build/cli/kvtool" gen "$list" --records "$n" --flat $((n / 10)) --seed 1 --names "$names" --ncdu "$tree"
  fi
  if [ "$nosave" != 1 ] && [ ! -f "$stream" ]; then unzip -p "$list" > "$stream"; fi
  for ((i = 0; i < runs; i++)); do
    ours open.t open_ms "$build/bench/bench_open_save" "$list"
    extra open.x open
    if [ "$nosave" != 1 ]; then
      ours save.t save_ms "$build/bench/bench_open_save" "$list" --save saved.kv
      rm -f saved.kv
    fi
    ours list.t list_first_ms "$build/bench/bench_browse" "$list" "$common" 3 "$rare"
    awk '$1=="search_ms"{print $2 * 1000}' figures.txt | paste - <(tail -n1 list.t | cut -d' ' -f2) -d' ' >> common.t
    awk '$1=="search2_ms"{print $2 * 1000}' figures.txt | paste - <(tail -n1 list.t | cut -d' ' -f2) -d' ' >> rare.t
    extra list.x open
    extra common.x search search_ns_per_record
    extra rare.x search search2_ns_per_record
    ours export.t export_ms "$build/bench/bench_export" "$list" out.txt 3
    extra export.x export export_ns_per_record
    rm -f out.txt
    whole unzip.t unzip -p "$list"
    if [ "$nosave" != 1 ]; then rm -f z.zip; whole zip.t zip -q -9 z.zip "$stream"; rm -f z.zip; fi
    OUT=count.txt whole grepc.t grep -F -c -i -- "$common" "$names"
    OUT=count.txt whole grepr.t grep -F -c -i -- "$rare" "$names"
    rm -f count.txt
    whole ncdu.t ncdu -f "$tree" -o /dev/null
  done
  row() {  # operation ours.t peer peer.t [ours.x]
    local q qm p pm a fm ns
    q=$(col 1 "$2"); qm=$(col 2 "$2"); p=$(col 1 "$4"); pm=$(col 2 "$4")
    a=-; fm=-; ns=-
    if [ -n "${5:-}" ] && [ -f "$5" ]; then
      a=$(printf '%.0f' "$(col 1 "$5")"); fm=$(printf '%.0f' "$(echo "$(col 2 "$5") / 1024" | bc -l)")
      ns=$(col 3 "$5"); [ "$ns" = 0 ] && ns=- || ns=$(printf '%.1f' "$ns")
    fi
    printf '| %s | %s | %.1f | %s | %.0f | %s | %s | `%s` | %.1f | %.0f | %.2f |\n' "$n" "$1" "$(echo "$q / 1000" | bc -l)" \
      "$ns" "$(echo "$qm / 1024" | bc -l)" "$a" "$fm" "$3" "$(echo "$p / 1000" | bc -l)" "$(echo "$pm / 1024" | bc -l)" \
      "$(echo "$q / $p" | bc -l)"
  }
  row "open (unpack + read)" open.t "unzip -p" unzip.t open.x
  printf '| %s | list the largest folder (%s entries, painted) | %.1f | - | %.0f | %s | - | - | - | - | - |\n' "$n" "$((n / 10))" \
    "$(echo "$(col 1 list.t) / 1000" | bc -l)" "$(echo "$(col 2 list.t) / 1024" | bc -l)" \
    "$(printf '%.0f' "$(col 1 list.x)")"
  row "search '$common' (common)" common.t "grep -F -c -i $common" grepc.t common.x
  row "search '$rare' (rare)" rare.t "grep -F -c -i $rare" grepr.t rare.x
  [ "$nosave" = 1 ] || row "save (write + pack)" save.t "zip -9" zip.t
  row "export" export.t "ncdu -f tree.json -o /dev/null" ncdu.t export.x
done
