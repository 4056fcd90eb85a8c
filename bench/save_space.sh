#!/usr/bin/env bash
# The disk space a save takes: a list file of RECORDS records is made on a
# tmpfs of SIZE, and one `kvtool mark` (open, mark, save, like the window's
# open and save) runs on it while the free space of that tmpfs is sampled.
# Prints the catalogue stream's and the list file's sizes, the free space
# before, the least free space while the save ran and the free space after.
# Needs root (it mounts the tmpfs and unmounts it at the end).
#   bench/save_space.sh [BUILD_DIR] [RECORDS] [SIZE]
set -euo pipefail
build=${1:-build}
records=${2:-300000}
size=${3:-400M}
kvtool=$(cd "$build" && pwd)/cli/kvtool
work=$(mktemp -d "${TMPDIR:-/tmp}/quarvin-space.XXXXXX")
mount -t tmpfs -o size="$size" tmpfs "$work"
trap 'umount "$work"; rmdir "$work"' EXIT

free_kib() { stat -f -c '%a %S' "$work" | awk '{printf "%d", $1 * $2 / 1024}'; }

"$kvtool" gen "$work/list.kv" --records "$records" --seed 1 > /dev/null
list_kib=$(( $(stat -c %s "$work/list.kv") / 1024 ))
stream_kib=$(( (256 + (records + 1) * 600) / 1024 ))
first=$(unzip -Z1 "$work/list.kv" | head -1)
before=$(free_kib)

# The entry to mark: the root's first child, from `kvtool ls`.
entry=$("$kvtool" ls "$work/list.kv" | awk -F'\t' 'NR==1{print $1}')
"$kvtool" mark "$work/list.kv" needed "$entry" 2> "$work.err" &
pid=$!
least=$before
while kill -0 "$pid" 2> /dev/null; do
  now=$(free_kib)
  (( now < least )) && least=$now
done
status=0
wait "$pid" || status=$?
after=$(free_kib)

echo "records                    $records"
echo "catalogue stream           ${stream_kib} KiB"
echo "list file (member $first)  ${list_kib} KiB"
echo "tmpfs size                 $size"
echo "free before the save       ${before} KiB"
echo "least free during the save ${least} KiB (took $((before - least)) KiB = $(awk -v a=$((before - least)) -v s="$stream_kib" 'BEGIN{printf "%.2f", a / s}') x the stream)"
echo "free after the save        ${after} KiB"
echo "kvtool exit status         $status $(cat "$work.err" 2> /dev/null)"
rm -f "$work.err"
