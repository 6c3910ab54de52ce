#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every C++ file under src/, tests/, bench/ and fuzz/ is formatted as the
# project's .clang-format says: clang-format must find nothing to change. Lists each
# file that differs, with clang-format's report of where, and fails then.
#
#   tools/check_format.sh
#
# CLANG_FORMAT may name another clang-format binary. To fix: clang-format -i FILE
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
format="${CLANG_FORMAT:-clang-format}"
command -v "$format" >/dev/null || { echo "$format not found" >&2; exit 2; }
cd "$root"

dirs=()
for dir in src tests bench fuzz; do
    [[ -d $dir ]] && dirs+=("$dir")
done
mapfile -t files < <(find "${dirs[@]}" -type f \
    \( -name '*.cpp' -o -name '*.cc' -o -name '*.cxx' -o -name '*.h' -o -name '*.hpp' \) | sort)
if ((${#files[@]} == 0)); then
    echo "no C++ files found under ${dirs[*]}" >&2
    exit 1
fi

bad=()
for file in "${files[@]}"; do
    if ! "$format" --style=file --dry-run -Werror "$file"; then
        bad+=("$file")
    fi
done
if ((${#bad[@]})); then
    echo "formatting: ${#bad[@]} of ${#files[@]} files differ from .clang-format:" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "formatting: ${#files[@]} files clean"
