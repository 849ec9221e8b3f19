#!/usr/bin/env bash
# The folders stand in layers, and a folder includes only from the layers
# below it (and from itself):
#
#   app        program entry, start-up, sign-in
#   main       the main window and its pages
#   dialogs    reports       (side by side, neither includes the other)
#   data       the data module and its rules
#   i18n       the program's catalogues
#   platform   layers any such program could stand on; its core part
#              (core, db, lang, exchange) has no display
#
# reader/ stands on the platform's core, webengine/ on main/web_view_api.h
# alone. Tests and benchmarks may include anything. An include is
# `#include "folder/..."` in C++ files and `<header>folder/...</header>` in
# Designer forms (what uic writes into the generated header).
#
# The scanner is first run on a small tree with one forbidden include of
# each kind, so that a scanner that finds nothing cannot pass unnoticed.
set -euo pipefail
repo="$1"

projectFolders="app bench data dialogs i18n main platform reader reports tests webengine"
platformCore="platform/core/ platform/db/ platform/lang/ platform/exchange/"
coreBelow="$platformCore i18n/ data/"

# What each folder may include from (prefixes of the included path).
declare -A allowed=(
    [platform]="platform/"
    [platform/core]="$platformCore"
    [platform/db]="$platformCore"
    [platform/lang]="$platformCore"
    [platform/exchange]="$platformCore"
    [i18n]="$platformCore i18n/"
    [data]="$coreBelow"
    [dialogs]="platform/ i18n/ data/ dialogs/"
    [reports]="platform/ i18n/ data/ reports/"
    [main]="platform/ i18n/ data/ dialogs/ reports/ main/"
    [app]="platform/ i18n/ data/ dialogs/ reports/ main/ app/"
    [reader]="$platformCore reader/"
    [webengine]="main/web_view_api.h webengine/"
)

# Prints "file:line: includes path" for every include the rules forbid in
# the tree at $1.
scan() {
    local root="$1" folder file line path top prefix ok
    for folder in "${!allowed[@]}"; do
        [ -d "$root/$folder" ] || continue
        while IFS=: read -r file line path; do
            top="${path%%/*}"
            [[ " $projectFolders " == *" $top "* ]] || continue
            ok=0
            for prefix in ${allowed[$folder]}; do
                if [[ "$path" == "$prefix"* ]]; then
                    ok=1
                    break
                fi
            done
            [ "$ok" = 1 ] || echo "${file#"$root"/}:$line: includes $path"
        done < <(grep -rnoE --include='*.h' --include='*.cpp' --include='*.ui' \
                     '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/[^"]*"|<header>[^<]+/[^<]*</header>' \
                     "$root/$folder" | sed -E 's/^([^:]+):([0-9]+):.*("|<header>)([^"<]+)("|<\/header>).*$/\1:\2:\4/')
    done | sort -u
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The scanner on a tree with known faults.
mkdir -p "$work/t/platform/db" "$work/t/platform/widgets" "$work/t/dialogs" "$work/t/reports" "$work/t/data" \
    "$work/t/app" "$work/t/main"
printf '#include "platform/db/x.h"\n#include "data/schema/schema.h"\n' >"$work/t/platform/db/a.cpp"
printf '#include "platform/widgets/w.h"\n' >"$work/t/platform/db/b.h"
printf '  # include "main/maintenance_main.h"\n#include "dialogs/x.h"\n' >"$work/t/dialogs/c.cpp"
printf '#include "reports/x.h"\n#include "main/maintenance_main.h"\n' >"$work/t/reports/d.cpp"
printf '<customwidget><header>app/ie_button.h</header></customwidget>\n' >"$work/t/dialogs/e.ui"
printf '#include "platform/widgets/grid.h"\n#include "data/x.h"\n#include <QtCore/QString>\n' >"$work/t/data/f.cpp"
printf '#include "main/maintenance_main.h"\n#include "ui_splash.h"\n' >"$work/t/app/g.cpp"
printf '#include "app/ie_button.h"\n#include "tests/support/x.h"\n' >"$work/t/main/h.cpp"
expected="data/f.cpp:1: includes platform/widgets/grid.h
dialogs/c.cpp:1: includes main/maintenance_main.h
dialogs/e.ui:1: includes app/ie_button.h
main/h.cpp:1: includes app/ie_button.h
main/h.cpp:2: includes tests/support/x.h
platform/db/a.cpp:2: includes data/schema/schema.h
platform/db/b.h:1: includes platform/widgets/w.h
reports/d.cpp:2: includes main/maintenance_main.h"
found=$(scan "$work/t")
if [ "$found" != "$expected" ]; then
    echo "FAIL: the scanner's findings on the test tree differ from those expected" >&2
    diff <(echo "$expected") <(echo "$found") >&2 || true
    exit 1
fi

# The program itself.
found=$(scan "$repo")
if [ -n "$found" ]; then
    echo "FAIL: includes against the direction of the layers:" >&2
    echo "$found" >&2
    exit 1
fi
echo "ok"
