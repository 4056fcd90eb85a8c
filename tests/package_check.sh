#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as a
# distribution would: its control data and contents, lintian, the desktop
# entry and AppStream validators; then, as root, installs it with apt, runs
# both programs and the manual page from where the package put them, and
# removes it again, checking that nothing of it is left behind.
#   package_check.sh BUILD_DIR SCRATCH_DIR
set -euo pipefail
build=$(realpath "$1")
out=$2
rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")

fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; fail "cpack failed"; }
debs=("$out"/quarvin-light_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one quarvin-light_*.deb in $out"
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Control data: name, version, dependencies worked out from the binaries.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quarvin-light ] || fail "Package is $(field Package)"
[ -n "$(field Version)" ] || fail "no Version"
depends=$(field Depends)
for lib in libqt6widgets6 libqt6core6 libzip4 libdeflate0 libc6 qt6-qpa-plugins; do
    [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
[ "$(field Section)" = utils ] || fail "Section is $(field Section)"

# Contents: every file a desktop and a distribution expect, at the usual
# paths below /usr.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$out/contents.txt"
for f in /usr/bin/quarvin-light /usr/bin/kvtool \
         /usr/share/applications/quarvin-light.desktop \
         /usr/share/mime/packages/quarvin-light.xml \
         /usr/share/metainfo/com.example.quarvin_light.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/quarvin-light.svg \
         /usr/share/icons/hicolor/16x16/apps/quarvin-light.png \
         /usr/share/icons/hicolor/48x48/apps/quarvin-light.png \
         /usr/share/icons/hicolor/256x256/apps/quarvin-light.png \
         /usr/share/man/man1/quarvin-light.1.gz /usr/share/man/man1/kvtool.1.gz \
         /usr/share/bash-completion/completions/kvtool \
         /usr/share/doc/quarvin-light/copyright /usr/share/doc/quarvin-light/changelog.gz; do
    grep -qxF "$f" "$out/contents.txt" || fail "the package lacks $f"
done
grep -q '^/usr/local' "$out/contents.txt" && fail "files under /usr/local"

# The binaries inside are stripped.
mkdir -p "$out/root"
dpkg-deb -x "$deb" "$out/root"
for b in quarvin-light kvtool; do
    file "$out/root/usr/bin/$b" | grep -q ', stripped' || fail "$b is not stripped"
done

# Validators.
desktop-file-validate "$out/root/usr/share/applications/quarvin-light.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$out/root/usr/share/metainfo/com.example.quarvin_light.metainfo.xml" \
    || fail "appstreamcli validate"
bash -n "$out/root/usr/share/bash-completion/completions/kvtool" || fail "bash completion does not parse"

# lintian: no errors, and no warnings beyond those kept on purpose (none).
lintian --fail-on error --no-tag-display-limit "$deb" >"$out/lintian.txt" 2>&1 || { cat "$out/lintian.txt"; fail "lintian found errors"; }
if grep -E '^[EW]: ' "$out/lintian.txt"; then fail "lintian warnings"; fi
echo "lintian: clean"

# Install, use and remove for real: root only, and only when the package is
# not installed already (the machine is left as it was found).
if [ "$(id -u)" != 0 ]; then
    echo "not root: install check skipped"
    exit 0
fi
if dpkg-query -W -f='${Status}' quarvin-light 2>/dev/null | grep -q 'install ok installed'; then
    echo "quarvin-light is installed on this machine already: install check skipped"
    exit 0
fi
remove() { DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq quarvin-light >/dev/null 2>&1 || true; }
trap remove EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=120 "$deb" \
    >"$out/apt-install.log" 2>&1 || { cat "$out/apt-install.log"; fail "apt install"; }
[ "$(command -v kvtool)" = /usr/bin/kvtool ] || fail "kvtool is not /usr/bin/kvtool on PATH"
kvtool --version | grep -q "$(field Version)" || fail "kvtool --version: $(kvtool --version)"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout 20 /usr/bin/quarvin-light --version \
    | grep -q "$(field Version)" || fail "quarvin-light --version"
man -w kvtool | grep -q '^/usr/share/man/man1/kvtool.1.gz$' || fail "man does not find kvtool(1)"
MANWIDTH=80 man -P cat kvtool 2>/dev/null | grep -q 'kvtool' || fail "man kvtool shows nothing"
MANWIDTH=80 man -P cat quarvin-light 2>/dev/null | grep -q 'quarvin-light' || fail "man quarvin-light shows nothing"
grep -q 'application/x-quarvin-list' /usr/share/mime/globs2 || fail "the MIME database was not updated"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq quarvin-light >"$out/apt-remove.log" 2>&1 || fail "apt remove"
trap - EXIT
remove
while read -r f; do
    [ -f "$f" ] && fail "$f is left after removal"
done < <(grep -v '/$' "$out/contents.txt")
grep -q 'application/x-quarvin-list' /usr/share/mime/globs2 && fail "the MIME type is left after removal"
dpkg-query -W quarvin-light >/dev/null 2>&1 && fail "dpkg still knows quarvin-light"
echo "installed, ran and removed cleanly"
