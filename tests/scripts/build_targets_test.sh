#!/usr/bin/env bash
# scripts/run builds the program alone before starting it; scripts/build
# without a target builds everything. A stand-in cmake records what it is
# asked to build and a stand-in program records that it was started.
set -euo pipefail
repo="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/build"
touch "$work/build/build.ninja"
cat >"$work/bin/cmake" <<STUB
#!/usr/bin/env bash
echo "cmake \$*" >>"$work/calls"
STUB
cat >"$work/build/kelmora" <<STUB
#!/usr/bin/env bash
echo "kelmora \$*" >>"$work/calls"
STUB
# The package check finds everything installed on a machine that builds:
# each package asked for is answered with its name and "ii".
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
for a in "$@"; do
    case "$a" in
    -*) ;;
    *) echo "$a ii" ;;
    esac
done
STUB
chmod +x "$work/bin/cmake" "$work/build/kelmora" "$work/bin/dpkg-query"
export PATH="$work/bin:$PATH" KELMORA_BUILD_DIR="$work/build"

fail() {
    echo "FAIL: $1" >&2
    cat "$work/calls" >&2
    exit 1
}

"$repo/scripts/run" --first
grep -qx "cmake --build $work/build --target kelmora -- -k 0" "$work/calls" ||
    fail "scripts/run did not build the target kelmora alone"
[ "$(tail -n 1 "$work/calls")" = "kelmora --first" ] || fail "scripts/run did not start the program after the build"

: >"$work/calls"
"$repo/scripts/build"
grep -qx "cmake --build $work/build -- -k 0" "$work/calls" || fail "scripts/build did not build every target"
echo "ok"
