#!/usr/bin/env bash
# Catalogues a real folder with kvtool make and checks the catalogue against
# find(1): the export lists every entry that is not a folder (regular files,
# and links, which are catalogued as files and never followed), kvtool find
# agrees with find -iname, and a save and reopen keep every record.
#   tests/real_folder_check.sh KVTOOL DIR
set -euo pipefail
kvtool=$1
dir=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quarvin-real.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$kvtool" make "$dir" "$work/r.kv"
"$kvtool" info "$work/r.kv"
"$kvtool" export "$work/r.kv" "$work/export.txt"
find "$dir" -mindepth 1 ! -type d -printf '%P\0' > "$work/files.find"

# Names as the catalogue stores them: the code page's bytes, '?' for a
# character it lacks; paths below the root joined by backslashes. After a
# save, a name holding a backslash is stored empty (the format's rule).
cat > "$work/compare.py" <<'PY'
import sys
work, exported_file, saved = sys.argv[1], sys.argv[2], sys.argv[3] == 'saved'
def stored(path: bytes) -> bytes:
    parts = path.decode('utf-8', 'surrogateescape').split('/')
    if saved:
        parts = ['' if '\\' in p else p for p in parts]
    return '\\'.join(parts).encode('cp1251', 'replace')
exported = [l.lstrip(b'*') for l in open(exported_file, 'rb').read().split(b'\r\n') if l]
found = [stored(p) for p in open(f'{work}/files.find', 'rb').read().split(b'\0') if p]
if sorted(exported) != sorted(found):
    a, b = set(exported), set(found)
    print('export only:', sorted(a - b)[:10]); print('find only:', sorted(b - a)[:10])
    print(f'export {len(exported)} lines, find {len(found)} entries'); sys.exit(1)
print(f'export{" after saving" if saved else ""}: {len(exported)} entries, identical to find')
PY
python3 "$work/compare.py" "$work" "$work/export.txt" fresh

for mask in lib H std _ .h; do
  "$kvtool" find "$work/r.kv" "$mask" | cut -f1 > "$work/find.kvtool"
  find "$dir" -mindepth 1 -iname "*$mask*" -printf '%P\0' > "$work/find.find"
  python3 - "$work" "$mask" <<'PY'
import sys
work, mask = sys.argv[1], sys.argv[2]
ours = [l for l in open(f'{work}/find.kvtool', 'rb').read().decode('utf-8').split('\n') if l]
theirs = [p.decode('utf-8', 'surrogateescape').replace('/', '\\').encode('cp1251', 'replace').decode('cp1251', 'replace')
          for p in open(f'{work}/find.find', 'rb').read().split(b'\0') if p]
if sorted(ours) != sorted(theirs):
    print(f'find {mask!r}: kvtool {len(ours)}, find {len(theirs)}', sorted(set(ours) ^ set(theirs))[:10]); sys.exit(1)
print(f'find {mask!r}: {len(ours)} entries, identical to find -iname')
PY
done

# Save and reopen: a mark set and cleared again, each time saved; every
# record comes back.
# The entry marked: the first exported one whose path is plain ASCII.
first=$(python3 -c '
import sys
for line in open(sys.argv[1], "rb").read().split(b"\r\n"):
    line = line.lstrip(b"*")
    if line and all(32 <= c < 127 for c in line):
        print(line.decode()); break' "$work/export.txt")
[ -n "$first" ] || { echo "no entry to mark"; exit 1; }
cp "$work/r.kv" "$work/s.kv"
"$kvtool" mark "$work/s.kv" needed "$first"
"$kvtool" mark "$work/s.kv" needed "$first"
"$kvtool" export "$work/s.kv" "$work/export2.txt"
python3 "$work/compare.py" "$work" "$work/export2.txt" saved
diff <("$kvtool" info "$work/r.kv") <("$kvtool" info "$work/s.kv")
echo "marked and saved twice, reopened: every record kept ($first)"
