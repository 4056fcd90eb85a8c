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
# character it lacks; paths below the root joined by backslashes.
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def stored(path: bytes) -> bytes:
    return path.decode('utf-8', 'surrogateescape').replace('/', '\\').encode('cp1251', 'replace')
exported = [l.lstrip(b'*') for l in open(f'{work}/export.txt', 'rb').read().split(b'\r\n') if l]
found = [stored(p) for p in open(f'{work}/files.find', 'rb').read().split(b'\0') if p]
if sorted(exported) != sorted(found):
    a, b = set(exported), set(found)
    print('export only:', sorted(a - b)[:10]); print('find only:', sorted(b - a)[:10])
    print(f'export {len(exported)} lines, find {len(found)} entries'); sys.exit(1)
print(f'export: {len(exported)} entries, identical to find')
PY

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
first=$(find "$dir" -mindepth 1 -maxdepth 1 ! -type d -printf '%P\n' | head -n1)
if [ -n "$first" ]; then
  cp "$work/r.kv" "$work/s.kv"
  "$kvtool" mark "$work/s.kv" needed "$first"
  "$kvtool" mark "$work/s.kv" needed "$first"
  "$kvtool" export "$work/s.kv" "$work/export2.txt"
  cmp "$work/export.txt" "$work/export2.txt"
  diff <("$kvtool" info "$work/r.kv") <("$kvtool" info "$work/s.kv")
  echo "saved twice and reopened: every record kept"
fi
