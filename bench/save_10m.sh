#!/usr/bin/env bash
# A save past 4 GiB: a list of RECORDS records (10 000 000 make a 6 GB
# catalogue stream) is made, opened, marked and saved, and opened again;
# `unzip -t` and Python's zipfile check the container. Prints the save beside
# `zip -9` of the same stream and the save's peak memory beside the open's.
# Needs about 2.5 x the stream free in TMPDIR, and minutes; not part of
# `make test` (the suite checks the ZIP64 decision on small inputs).
#   bench/save_10m.sh [BUILD_DIR] [RECORDS]
set -euo pipefail
build=${1:-build}
records=${2:-10000000}
kvtool=$(cd "$build" && pwd)/cli/kvtool
work=$(mktemp -d "${TMPDIR:-/tmp}/quarvin-10m.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Runs a command; prints its wall time in seconds and its peak resident
# memory in KiB.
measure() {
  python3 - "$@" << 'PY'
import resource, subprocess, sys, time
start = time.monotonic()
code = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL).returncode
took = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print(f"{took:.2f} {peak}")
sys.exit(code)
PY
}

"$kvtool" gen list.kv --records "$records" --seed 1 > /dev/null
entry=$("$kvtool" ls list.kv | awk -F'\t' 'NR==1{print $1}')
read -r open_s open_kib < <(measure "$kvtool" info list.kv)
read -r mark_s mark_kib < <(measure "$kvtool" mark list.kv needed "$entry")
list_bytes=$(stat -c %s list.kv)

unzip -tq list.kv > /dev/null && unzip_ok=yes || unzip_ok=NO
python_ok=$(python3 - list.kv << 'PY'
import sys, zipfile, zlib
with zipfile.ZipFile(sys.argv[1]) as z:
    (info,) = z.infolist()
    crc, n = 0, 0
    with z.open(info) as f:
        while chunk := f.read(1 << 24):
            crc = zlib.crc32(chunk, crc)
            n += len(chunk)
    print("yes" if crc == info.CRC and n == info.file_size else "NO", info.file_size)
PY
)
needs=$(unzip -Zv list.kv | awk -F: '/minimum software version required/ {gsub(/ /, "", $2); print $2; exit}')
"$kvtool" info list.kv > /dev/null && reopened=yes || reopened=NO

unzip -p list.kv > stream
stream_bytes=$(stat -c %s stream)
read -r zip_s zip_kib < <(measure zip -9 -q stream.zip stream)
rm -f stream stream.zip

echo "records                      $records"
echo "catalogue stream             $stream_bytes bytes"
echo "list file                    $list_bytes bytes (version needed to extract: $needs)"
echo "open (kvtool info)           ${open_s} s, peak ${open_kib} KiB"
echo "open + mark + save           ${mark_s} s, peak ${mark_kib} KiB"
echo "save alone (difference)      $(awk -v a="$mark_s" -v b="$open_s" 'BEGIN{printf "%.2f", a - b}') s"
echo "zip -9 of the stream         ${zip_s} s (save / zip -9: $(awk -v a="$mark_s" -v b="$open_s" -v z="$zip_s" 'BEGIN{printf "%.2f", (a - b) / z}'))"
echo "save peak / open peak        $(awk -v a="$mark_kib" -v b="$open_kib" 'BEGIN{printf "%.2f", a / b}')"
echo "unzip -t                     $unzip_ok"
echo "Python zipfile reads it      $python_ok"
echo "reopens after the save       $reopened"
