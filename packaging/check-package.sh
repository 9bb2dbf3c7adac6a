#!/usr/bin/env bash
# Checks the Debian package that `make package` built in BUILD_DIR (default build):
#   lintian                 no error and no warning (accepted ones would be overrides in the package)
#   desktop entry           desktop-file-validate without a word
#   AppStream metadata      appstreamcli validate-tree --no-net without error or warning, and
#                           no info beyond those in ACCEPTED_APPSTREAM below
#   references              desktop entry, metadata, icon and screenshot name each other correctly
#   programs                every program in the package, unpacked with dpkg-deb -x, answers
#                           --version with its name and the project's version, without a display
#   file list               modes, owners and paths equal packaging/expected-files.txt (plus
#                           packaging/expected-files-lorvik-run.txt when the console runner is built)
#   control fields          version, architecture, and library dependencies found by dpkg-shlibdeps
# Every check runs; the script fails at the end if any of them failed.
set -uo pipefail

build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
conf=$build/packaging/package-check.conf
if [ ! -f "$conf" ]; then
    echo "package-check: $conf is missing; configure and build first (make build)" >&2
    exit 1
fi
# shellcheck source=/dev/null
. "$conf"

# Infos of appstreamcli we accept, with why:
#   cid-maybe-not-rdns  the ID is the tool's web address www.quillon.example reversed; .example is a
#                       reserved top-level domain the validator's list does not hold, so it says "maybe".
ACCEPTED_APPSTREAM='cid-maybe-not-rdns'

rm -f "$build/package-check.txt"
start=$SECONDS
failures=0
fail() {
    echo "  FAIL: $*"
    failures=$((failures + 1))
}
pass() {
    echo "  ok: $*"
}

arch=$(dpkg --print-architecture)
deb=$build/lorvik_${LORVIK_VERSION}_${arch}.deb
echo "== Package check: $deb =="
if [ ! -f "$deb" ]; then
    echo "  FAIL: no package; run make package first"
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/lorvik-package-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$deb" "$root"

# lintian warns that it runs as root; that is the machine, not the package.
echo "-- lintian"
lintian --fail-on error,warning --display-info --display-level '+pedantic' --tag-display-limit 0 "$deb" \
    > "$work/lintian" 2>&1
lintianStatus=$?
grep -v '^running with root privileges is not recommended!$' "$work/lintian" | sed 's/^/  /'
if [ $lintianStatus -ne 0 ]; then
    fail "lintian found errors or warnings (above)"
else
    pass "lintian: $(grep -c '^[EWIPX]: ' "$work/lintian") tags at any level, no error, no warning"
fi

echo "-- desktop entry"
desktop=$root/usr/share/applications/$LORVIK_APP_ID.desktop
if [ ! -f "$desktop" ]; then
    fail "no usr/share/applications/$LORVIK_APP_ID.desktop"
elif ! desktop-file-validate "$desktop" > "$work/desktop" 2>&1 || [ -s "$work/desktop" ]; then
    sed 's/^/  /' "$work/desktop"
    fail "desktop-file-validate is not silent"
else
    pass "desktop-file-validate: clean"
fi

echo "-- AppStream metadata"
metainfo=$root/usr/share/metainfo/$LORVIK_APP_ID.metainfo.xml
appstreamcli validate-tree --no-net "$root" > "$work/appstream" 2>&1
appstreamStatus=$?
sed 's/^/  /' "$work/appstream"
unaccepted=$(grep -E '^ *[EWI]: ' "$work/appstream" | grep -vwE "$ACCEPTED_APPSTREAM")
if [ $appstreamStatus -ne 0 ] || [ -n "$unaccepted" ] || [ ! -f "$metainfo" ]; then
    fail "appstreamcli validate-tree --no-net: not clean"
else
    pass "appstreamcli validate-tree --no-net: clean (accepted: $ACCEPTED_APPSTREAM)"
fi

echo "-- references between desktop entry, metadata, icon and screenshot"
before=$failures
icon=$(sed -n 's/^Icon=//p' "$desktop" 2>/dev/null)
[ "$icon" = "$LORVIK_APP_ID" ] || fail "desktop entry Icon=$icon, expected $LORVIK_APP_ID"
grep -q "<launchable type=\"desktop-id\">$LORVIK_APP_ID.desktop</launchable>" "$metainfo" 2>/dev/null \
    || fail "metadata does not launch $LORVIK_APP_ID.desktop"
grep -q "<icon type=\"stock\">$icon</icon>" "$metainfo" 2>/dev/null || fail "metadata names another icon"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon.svg"
for png in "$root"/usr/share/icons/hicolor/*x*/apps/"$icon".png; do
    [ -f "$png" ] || { fail "no bitmap of the icon $icon"; break; }
    size=${png#"$root"/usr/share/icons/hicolor/}
    size=${size%%/*}
    actual=$(file -b "$png" | sed -n 's/^PNG image data, \([0-9]*\) x \([0-9]*\),.*/\1x\2/p')
    [ "$actual" = "$size" ] || fail "icon in $size is $actual"
done
screenshot=$(sed -n 's|.*<image type="source">\(.*\)</image>.*|\1|p' "$metainfo" 2>/dev/null)
case $screenshot in
https://*) ;;
*) fail "screenshot is not an https URL: $screenshot" ;;
esac
[ -f "$LORVIK_SOURCE_DIR/docs/screenshots/${screenshot##*/}" ] \
    || fail "the screenshot ${screenshot##*/} is not in docs/screenshots/"
[ $failures -eq $before ] && pass "icon $icon, screenshot ${screenshot##*/}"

echo "-- programs run from the unpacked package"
for program in "$root"/usr/bin/*; do
    name=${program##*/}
    # No display: answering --version must not need one.
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$program" --version 2>&1)
    status=$?
    if [ $status -ne 0 ] || [ "$output" != "$name $LORVIK_VERSION" ]; then
        fail "$name --version: status $status, said: $output"
    else
        pass "$name --version: $output"
    fi
done
programs=$(cd "$root/usr/bin" && printf '%s\n' * | LC_ALL=C sort | xargs)
# shellcheck disable=SC2086 # one word per program
built=$(printf '%s\n' $LORVIK_PROGRAMS | LC_ALL=C sort | xargs)
[ "$programs" = "$built" ] || fail "programs in the package: $programs; built: $built"

echo "-- file list"
expected=("$here/expected-files.txt")
case " $LORVIK_PROGRAMS " in
*" lorvik-run "*) expected+=("$here/expected-files-lorvik-run.txt") ;;
esac
case " $LORVIK_PROGRAMS " in
*" lorvik-tap "*) expected+=("$here/expected-files-lorvik-tap.txt") ;;
esac
cat "${expected[@]}" | grep -v -e '^#' -e '^$' | LC_ALL=C sort > "$work/expected"
dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | LC_ALL=C sort > "$work/actual"
if ! diff -u "$work/expected" "$work/actual" > "$work/files.diff"; then
    sed 's/^/  /' "$work/files.diff"
    fail "the file list differs from ${expected[*]##*/} (- expected, + in the package)"
else
    pass "$(wc -l < "$work/actual") entries as in ${expected[*]##*/}"
fi

echo "-- control fields"
before=$failures
version=$(dpkg-deb -f "$deb" Version)
[ "$version" = "$LORVIK_VERSION" ] || fail "Version: $version, the project is $LORVIK_VERSION"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture is not $arch"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6; do
    case ", $depends" in
    *", $library "* | *", $library," | *", $library") ;;
    *) fail "Depends lacks $library (dpkg-shlibdeps did not run?): $depends" ;;
    esac
done
case ", $depends," in
*", qt6-translations-l10n,"* | *", qt6-translations-l10n "*) ;;
*) fail "Depends lacks qt6-translations-l10n (Qt's Chinese for its dialogs): $depends" ;;
esac
[ $failures -eq $before ] && pass "Version $version, Depends: $depends"

took=$((SECONDS - start))
if [ $failures -ne 0 ]; then
    echo "== Package check FAILED: $failures problem(s), above =="
    exit 1
fi
echo "== Package check passed in $took s =="
echo "${deb##*/}: lintian, desktop entry and AppStream clean, programs ($programs) answer --version ($took s)" \
    > "$build/package-check.txt"
