#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and runs each for a bounded time from the
# committed corpus, all at once; fails when any finds a crash, a leak, a
# timeout or runs out of memory. The inputs of past findings, in
# fuzz/regressions/<target>/, run first with the corpus.
#
# Usage: fuzz/smoke.sh BUILD_DIR [SECONDS]   (default 60 seconds each)
# What a run finds is written to BUILD_DIR/fuzz-<target>.log, and the input
# that failed to BUILD_DIR/fuzz-<target>-crash-*; the committed corpus is only
# read, new inputs go to a scratch folder.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: $0 BUILD_DIR [SECONDS]" >&2
    exit 2
fi
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(mkdir -p "$1" && cd "$1" && pwd)"
seconds="${2:-60}"
targets=(fuzz_loader fuzz_console fuzz_vcard fuzz_csv fuzz_vdir)

CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" -DCONTACTS_FUZZ=ON \
    -DCONTACTS_TESTS=OFF -DCONTACTS_BENCHMARKS=OFF -DCONTACTS_WERROR=ON >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target "${targets[@]}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
pids=()
for target in "${targets[@]}"; do
    inputs=("$source_dir/fuzz/corpus/${target#fuzz_}")
    regressions="$source_dir/fuzz/regressions/${target#fuzz_}"
    if [[ -d $regressions ]]; then
        inputs+=("$regressions")
    fi
    mkdir "$scratch/$target"
    # Paths are absolute: fuzz_console works in a folder of its own.
    "$build_dir/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build_dir/$target-" \
        "$scratch/$target" "${inputs[@]}" >"$build_dir/$target.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    target="${targets[$i]}"
    if wait "${pids[$i]}"; then
        echo "$target: $(grep -a -m1 'DONE' "$build_dir/$target.log" || echo 'done')"
    else
        failed=1
        echo "$target FAILED; the end of $build_dir/$target.log:"
        tail -n 60 "$build_dir/$target.log"
    fi
done
exit "$failed"
