#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs clang-tidy with the checked-in .clang-tidy over the program's sources (src/*/*.cpp,
# and through them the headers in src/*/), using the compile commands of a build folder.
# Fails on any warning or error, and when clang-tidy could not read its settings.
#
#   tools/run_clang_tidy.sh BUILD_DIR
#
# BUILD_DIR must have been configured with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON.
# CLANG_TIDY may name another clang-tidy binary.
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$1" && pwd)"
tidy="${CLANG_TIDY:-clang-tidy}"

if [[ ! -f "$build/compile_commands.json" ]]; then
    echo "$build/compile_commands.json is missing: configure the build with" \
        "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
    exit 2
fi
command -v "$tidy" >/dev/null || { echo "$tidy not found" >&2; exit 2; }

cd "$root"
sources=(src/*/*.cpp)

# clang-tidy reports a .clang-tidy it cannot parse but then goes on with its defaults
# and exits 0, so make sure the project's checks are the ones in force.
enabled="$("$tidy" --list-checks "${sources[0]}" -- 2>&1)"
for family in bugprone- performance- readability-; do
    if ! grep -q "^ *${family}" <<<"$enabled"; then
        echo "clang-tidy does not run the ${family}* checks; its settings:" >&2
        echo "$enabled" >&2
        exit 1
    fi
done

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# One clang-tidy per file, all at once; each file's report goes to its own log.
pids=()
for source in "${sources[@]}"; do
    log="$out/$(basename "$source").log"
    "$tidy" -p "$build" --quiet "$source" >"$log" 2>&1 &
    pids+=("$!")
done
failed=0
for i in "${!sources[@]}"; do
    if ! wait "${pids[$i]}"; then
        failed=1
    fi
    log="$out/$(basename "${sources[$i]}").log"
    if grep -Eq '(warning|error):|Error parsing' "$log"; then
        failed=1
    fi
    # The lines worth reading: everything but clang-tidy's count of the warnings it
    # generated and suppressed in code that is not the program's.
    grep -Ev '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter=' "$log" || true
done

if [[ $failed -ne 0 ]]; then
    echo "clang-tidy: FAILED on ${#sources[@]} files" >&2
    exit 1
fi
echo "clang-tidy: ${#sources[@]} files clean"
