#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of
# seconds (default 60), side by side, from the seed corpus. Exits non-zero
# when a target finds a crash, a sanitizer report or an oracle mismatch.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMENDLE_TESTS=OFF -DMENDLE_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

"$build/fuzz/make_seed_corpus" "$build/corpus/hex_text_fuzz" "$build/corpus/tape_fuzz" "$build/corpus/tzx_fuzz" "$build/corpus/z80_fuzz" \
    "$build/corpus/szx_fuzz" "$build/corpus/disk_fuzz"
mkdir -p "$build/corpus/diff_fuzz" "$build/corpus/pok_fuzz"
# two hex files: the hex target's seeds, cut after their first end record
rm -rf "$build/corpus/several_fuzz" && cp -r "$build/corpus/hex_text_fuzz" "$build/corpus/several_fuzz"
mkdir -p "$build/artifacts"
pids=()
targets=(hex_text_fuzz tape_fuzz tzx_fuzz z80_fuzz diff_fuzz pok_fuzz szx_fuzz disk_fuzz several_fuzz)
for target in "${targets[@]}"; do
    "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" "$build/corpus/$target" \
        >"$build/$target.log" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
    target=${targets[$i]}
    if wait "${pids[$i]}"; then
        echo "$target: no findings"
    else
        echo "$target: FAILED, see $build/$target.log"
        tail -40 "$build/$target.log"
        status=1
    fi
    grep -E "^#[0-9]+.*(DONE|cov)" "$build/$target.log" | tail -1 || true
    grep -E "stat::number_of_executed_units" "$build/$target.log" || true
done
exit $status
