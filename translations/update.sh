#!/bin/bash
# Brings the English catalogue (translations/en/*.ts) up to date with the sources: run it after adding,
# changing or removing a text, then write the English of every entry it marks unfinished.
#   translations/update.sh           update the files in place
#   translations/update.sh --check   change nothing; fail when a text has no finished translation or a
#                                    translated text is no longer in the sources (the translations test)
# LUPDATE names the lupdate program (default: Debian's qt6-l10n-tools).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}

# One catalogue file per part of the tool, so that parts can be translated side by side; the build
# compiles them all into one lorvik_en.qm. Each folder belongs to exactly one file.
declare -A areas=(
    [core]="protocol serial runner tap sim"
    [main]="app ui windows/init windows/exchange windows/portsettings windows/assistant"
    [monitor]="windows/monitor windows/statistics"
    [tools]="windows/tap windows/emulator"
)

check=false
[[ ${1:-} == --check ]] && check=true

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for area in $(printf '%s\n' "${!areas[@]}" | sort); do
    file="$here/en/$area.ts"
    target="$file"
    if $check; then
        target="$work/$area.ts"
        [[ -f $file ]] && cp "$file" "$target"
    fi
    dirs=()
    for dir in ${areas[$area]}; do dirs+=("$root/$dir"); done
    "$lupdate" -silent -locations none -no-obsolete -source-language zh_CN -target-language en \
        -extensions cpp,h "${dirs[@]}" -ts "$target"
    if $check; then
        if [[ ! -f $file ]]; then
            echo "translations/en/$area.ts is missing"
            status=1
            continue
        fi
        unfinished=$(grep -c 'type="unfinished"' "$target" || true)
        if [[ $unfinished -ne 0 ]]; then
            echo "translations/en/$area.ts: $unfinished text(s) without a finished English translation:"
            grep -B2 'type="unfinished"' "$target" | grep '<source>' | sed 's/^ */  /' | head -40
            status=1
        fi
        if ! diff -q "$file" "$target" > /dev/null; then
            echo "translations/en/$area.ts is not up to date with the sources (run translations/update.sh):"
            diff -u "$file" "$target" | grep '^[-+] *<source>' | head -40 | sed 's/^/  /'
            status=1
        fi
    fi
done
exit $status
