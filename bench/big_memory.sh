#!/usr/bin/env bash
# Memory at sizes past what a list file without Zip64 holds: writes a
# catalogue stream of about RECORDS records (a root, 100 folders of 100
# folders, files below them; names of the kind `kvtool gen` makes), packs it
# with Info-ZIP (which writes Zip64 past 4 GiB), then opens it and searches
# it, printing the anonymous and file-backed resident memory per record
# after each (from /proc/self/status). Needs about 2.2 KB of disk per record
# (the stream and the unpacked file) for a few minutes.
#   bench/big_memory.sh [BUILD_DIR] [RECORDS] [WORK_DIR]
set -euo pipefail
build=${1:-build}
records=${2:-10000000}
build=$(cd "$build" && pwd)
work=$(mktemp -d "${3:-${TMPDIR:-/tmp}}/quarvin-big.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export QT_QPA_PLATFORM=offscreen

python3 - "$records" stream.bin <<'PY'
import struct, sys
want, path = int(sys.argv[1]), sys.argv[2]
words = [b"report", b"invoice", b"photo", b"backup", b"notes", b"draft", b"budget", b"scan",
         b"letter", b"contract", b"music", b"video", b"setup", b"readme", b"project", b"data"]
exts = [b".txt", b".docx", b".pdf", b".jpg", b".zip", b".cpp", b""]
files = max(1, (want - 1 - 100 - 100 * 100) // (100 * 100))
def block(name, kind, last):
    b = bytearray(600)
    b[0:len(name)] = name
    b[512:531] = b"2005-01-01 00:00:00"
    b[540:559] = b"2005-01-01 00:00:00"
    b[568] = kind
    b[592:596] = struct.pack("<i", 0)
    b[596:600] = struct.pack("<i", last)
    return bytes(b)
with open(path, "wb", buffering=1 << 22) as out:
    out.write(b"big memory check".ljust(256, b"\0"))
    out.write(block(b"C:\\", ord("D"), 99))
    n = 0
    for i in range(100):
        out.write(block(b"Folder %d" % i, ord("D"), 99))
        for j in range(100):
            out.write(block(b"Sub %d" % j, ord("D"), files - 1))
            rows = []
            for k in range(files):
                n += 1
                rows.append(block(words[n % len(words)] + b"_%d" % (n % 100003) + exts[n % len(exts)], ord("F"), -1))
            out.write(b"".join(rows))
PY
zip -q -1 list.kv stream.bin
rm stream.bin
records=$("$build/bench/bench_open_save" list.kv | tee open.txt | awk '$1=="records"{print $2}')
"$build/bench/bench_browse" list.kv report 3 draft_99 2>/dev/null > browse.txt
get() { awk -v k="$1" '$1==k{print $2}' "$2"; }
printf 'records %s, list file %s bytes\n' "$records" "$(stat -c %s list.kv)"
printf '%-24s %12s %16s %14s\n' "after" "anon MiB" "anon B/record" "file MiB"
for k in open search; do
  f=$([ $k = open ] && echo open.txt || echo browse.txt)
  printf '%-24s %12.0f %16.1f %14.0f\n' "$k" "$(echo "$(get ${k}_anon_kb $f) / 1024" | bc -l)" \
    "$(get ${k}_anon_bytes_per_record $f)" "$(echo "$(get ${k}_file_kb $f) / 1024" | bc -l)"
done
printf 'open %s ms (read while unpacking: %s); search %s ms (%s ns/record), rare %s ms\n' "$(get open_ms open.txt)" \
  "$(get read_while_unpacking open.txt)" "$(get search_ms browse.txt)" \
  "$(get search_ns_per_record browse.txt)" "$(get search2_ms browse.txt)"
