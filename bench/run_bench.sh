#!/usr/bin/env bash
# Benchmarks mendle against a plain copy and srec_cat on generated
# workloads, checking every output byte, and prints tables of median wall
# time, peak memory and ratios.
#
#   bench/run_bench.sh                       the full run: 1 GiB workloads, 10 runs each
#   MENDLE_BENCH_QUICK=1 bench/run_bench.sh  16 MiB and three runs each: a correctness smoke check
#   MENDLE_BENCH_SIZE=268435456 ...          another size for W1, W4 and W6
#   MENDLE_BENCH_RUNS=N ...                  N timed runs per command
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MENDLE_BENCH_BUILD:-$root/build-bench}
work=${MENDLE_BENCH_WORK:-$build/work}
quick=${MENDLE_BENCH_QUICK:-0}
if [ "$quick" = 1 ]; then
    size=${MENDLE_BENCH_SIZE:-16777216}; runs=${MENDLE_BENCH_RUNS:-3}; scaling_sizes="1048576 16777216"
else
    size=${MENDLE_BENCH_SIZE:-1073741824}; runs=${MENDLE_BENCH_RUNS:-10}; scaling_sizes="1048576 16777216 268435456 1073741824"
fi

if ! command -v srec_cat >/dev/null || ! command -v hyperfine >/dev/null || [ ! -x /usr/bin/time ]; then
    echo "installing srecord, hyperfine and time" >&2
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq srecord hyperfine time; } >/dev/null 2>&1 ||
        echo "could not install them all: srec_cat rows are left out without srecord" >&2
fi
command -v hyperfine >/dev/null || { echo "needs hyperfine (Debian hyperfine)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian time)" >&2; exit 1; }

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMENDLE_TESTS=OFF -DMENDLE_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
mendle=$build/mendle
mendle_diff=$build/mendle-diff
generate=$build/bench/make_workloads
mkdir -p "$work"
failures=0

# Median wall time in seconds of `runs` runs, by hyperfine. Small
# workloads run without a shell; copies need one for the redirection, for
# every tool of that workload alike.
# Each run starts with no output file and nothing left to write back from
# the run before, so that no tool pays for another's dirty pages.
median_seconds() {
    local command=$1 shell_mode=$2 prepare="rm -f out.bin; sync"
    case $shell_mode in -N*) prepare="rm -f out.bin" ;; esac  # no shell to run two commands
    hyperfine --style none --runs "$runs" --warmup 1 $shell_mode --prepare "$prepare" \
        --export-csv "$work/.times.csv" "$command" >/dev/null 2>&1
    awk -F, 'NR == 2 {printf "%.6f", $4}' "$work/.times.csv"
}

peak_kib() {
    /usr/bin/time -f %M -o "$work/.peak" bash -c "$1" >/dev/null 2>&1 || true
    tail -1 "$work/.peak"
}

# check NAME: the output equals the generator's expected file
check_output() {
    if cmp -s out.bin expected.bin; then echo ok; else echo "WRONG"; failures=$((failures + 1)); fi
}

rows=()
floor_time=""
row() {  # workload tool command shell-mode checked
    local workload=$1 tool=$2 command=$3 shell_mode=$4 checked=$5 verdict="-"
    rm -f out.bin
    eval "$command" >/dev/null 2>&1 || true
    if [ "$checked" = yes ]; then verdict=$(check_output); fi
    local seconds kib
    seconds=$(median_seconds "$command" "$shell_mode")
    kib=$(peak_kib "$command")
    [ -n "$floor_time" ] || floor_time=$seconds
    local ratio
    ratio=$(awk -v t="$seconds" -v f="$floor_time" 'BEGIN {printf "%.2f", t / f}')
    rows+=("| $workload | $tool | $seconds | $kib | $ratio | $verdict |")
    printf '%-8s %-22s %10ss %8s KiB  x%-6s %s\n' "$workload" "$tool" "$seconds" "$kib" "$ratio" "$verdict" >&2
}

pipe_rows=()
# pipe_pair WORKLOAD PATH CAT-COMMAND MENDLE-COMMAND CHECK-COMMAND: both
# timed in one hyperfine run, mendle's output checked once by CHECK
pipe_pair() {
    local workload=$1 path=$2 verdict=ok
    bash -c "$5" >/dev/null 2>&1 || { verdict=WRONG; failures=$((failures + 1)); }
    hyperfine --style none --runs "$runs" --warmup 1 --prepare "rm -f out.bin; sync" \
        --export-csv "$work/.times.csv" "$3" "$4" >/dev/null 2>&1
    local cat_s mendle_s
    cat_s=$(awk -F, 'NR == 2 {printf "%.6f", $4}' "$work/.times.csv")
    mendle_s=$(awk -F, 'NR == 3 {printf "%.6f", $4}' "$work/.times.csv")
    local ratio
    ratio=$(awk -v t="$mendle_s" -v f="$cat_s" 'BEGIN {printf "%.2f", t / f}')
    pipe_rows+=("| $workload | $path | $cat_s | $mendle_s | $ratio | $verdict |")
    printf '%-8s %-14s cat %10ss  mendle %10ss  x%-6s %s\n' "$workload" "$path" "$cat_s" "$mendle_s" "$ratio" "$verdict" >&2
}

pipe_paths() {  # workload args
    local m="$mendle $2"
    pipe_pair "$1" "file → pipe" "cat in.bin | cat > /dev/null" "$m in.bin < patch.hex | cat > /dev/null" \
        "$m in.bin < patch.hex | cmp -s - expected.bin"
    pipe_pair "$1" "pipe → file" "cat in.bin | cat > out.bin" "cat in.bin | $m /dev/stdin out.bin patch.hex" \
        "cat in.bin | $m /dev/stdin out.bin patch.hex && cmp -s out.bin expected.bin"
    pipe_pair "$1" "pipe → pipe" "cat in.bin | cat | cat > /dev/null" \
        "cat in.bin | $m /dev/stdin /dev/stdout patch.hex | cat > /dev/null" \
        "cat in.bin | $m /dev/stdin /dev/stdout patch.hex | cmp -s - expected.bin"
}

srec_patch() {  # base
    local b=$1
    echo "srec_cat in.bin -binary -exclude -within '(' patch.hex -intel -offset -$b ')' patch.hex -intel -offset -$b -o out.bin -binary"
}

run_workload() {  # name size-argument base
    local name=$1 arg=$2 base=$3 folder=$work/$1
    "$generate" "$name" "$folder" $arg
    cd "$folder"
    local args
    args=$(cat args)
    floor_time=""
    case $name in
    w1 | w4 | w6)
        row "$name" "cat (floor)" "cat in.bin > out.bin" "" no
        row "$name" "dd bs=128K" "dd if=in.bin of=out.bin bs=128K status=none" "" no
        row "$name" "mendle" "$mendle $args in.bin out.bin patch.hex" "" yes
        # W10: -check of the same patch against the patched image (status
        # 0), the gaps skipped
        [ "$name" = w1 ] && row w10 "mendle -check" "$mendle -check $args expected.bin patch.hex" "" no
        [ "$name" = w6 ] || pipe_paths "$name" "$args"
        ;;
    *)
        row "$name" "cat hex image (floor)" "cat patch.hex in.bin" -N no
        row "$name" "mendle" "$mendle $args in.bin out.bin patch.hex" -N yes
        # W11: -check of W2's dense patch against W2's image, every byte
        # listed (status 4, so -i), and against the patched image
        [ "$name" = w2 ] && row w11 "mendle -check, listing" "$mendle -check $args in.bin patch.hex" "-N -i" no
        [ "$name" = w2 ] && row w11 "mendle -check, patched" "$mendle -check $args expected.bin patch.hex" -N no
        ;;
    esac
    if [ "$name" != w4 ] && [ "$name" != w6 ] && [ "${name#w1[56]}" = "$name" ] && command -v srec_cat >/dev/null; then
        local saved=$runs
        [ "$name" = w1 ] && runs=$(( runs < 3 ? runs : 3 ))  # a minute a run at 1 GiB
        row "$name" "srec_cat" "$(srec_patch "$base")" -N yes
        runs=$saved
    fi
    cd "$root"
}

echo "machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo), $(uname -sr)" >&2
run_workload w1 "$size" 0x8000
run_workload w2 "" 0
run_workload w2-255 "" 0
run_workload w2-crlf "" 0
run_workload w3 "" 0x3FE5
run_workload w4 "$size" 0x8000
run_workload w5 "" 0
run_workload w6 "$size" 0x8000
# W15: a TR-DOS disk and archive, 4 KiB of patch across two files
run_workload w15-trd "" 0
run_workload w15-scl "" 0
# W16: a +3 disk with a scattered 40 KiB code file and 4 KiB of patch
run_workload w16 "" 0
# W17: -list of a .TZX tape of 1000 blocks (about 2 MiB), beside reading it
"$generate" w17 "$work/w17"
cd "$work/w17"
floor_time=""
row w17 "cat (floor)" "cat in.bin" -N no
row w17 "mendle -list" "$mendle -list -tzx in.bin" -N no
cd "$root"
# W18: W2's dense patch split in two hex files of 32 KiB each, their
# records interleaved by address, beside the one file
"$generate" w2 "$work/w18"
cd "$work/w18"
grep -v '^:00000001FF' patch.hex | awk 'NR % 2 == 1' > a.hex && echo ':00000001FF' >> a.hex
grep -v '^:00000001FF' patch.hex | awk 'NR % 2 == 0' > b.hex && echo ':00000001FF' >> b.hex
floor_time=""
row w18 "mendle, one hex file" "$mendle -b0 in.bin out.bin patch.hex" -N yes
row w18 "mendle, two hex files" "$mendle -b0 in.bin out.bin a.hex b.hex" -N yes
cd "$root"
if command -v snapconv >/dev/null; then
    # W7: the .Z80 file and the patch; its output is checked through
    # snapconv, and set beside the route through .SNA
    "$generate" w7 "$work/w7"
    cd "$work/w7"
    mv in.bin in.sna && mv expected.bin expected.sna
    snapconv in.sna in.z80 2>/dev/null
    floor_time=""
    z80_row() {  # tool command shell-mode; the command writes out.bin
        rm -f out.bin out.sna
        eval "$2" >/dev/null 2>&1 || true
        local verdict=WRONG
        cp out.bin check.z80 && snapconv check.z80 out.sna 2>/dev/null && cmp -s out.sna expected.sna && verdict=ok
        [ $verdict = ok ] || failures=$((failures + 1))
        local seconds kib ratio
        seconds=$(median_seconds "$2" "$3")
        kib=$(peak_kib "$2")
        ratio=$(awk -v t="$seconds" -v f="$floor_time" 'BEGIN {printf "%.2f", t / f}')
        rows+=("| w7 | $1 | $seconds | $kib | $ratio | $verdict |")
        printf '%-8s %-22s %10ss %8s KiB  x%-6s %s\n' w7 "$1" "$seconds" "$kib" "$ratio" "$verdict" >&2
    }
    floor_time=$(median_seconds "cat patch.hex in.z80" -N)
    rows+=("| w7 | cat hex image (floor) | $floor_time | - | 1.00 | - |")
    z80_row mendle "$mendle -z80 in.z80 out.bin patch.hex" -N
    z80_row "snapconv, -sna, snapconv" \
        "snapconv in.z80 route.sna && $mendle -sna route.sna route2.sna patch.hex && snapconv route2.sna out.z80 && mv out.z80 out.bin" ""
    # W12: the same as a .SZX file, beside snapconv rewriting it whole
    snapconv in.sna in.szx 2>/dev/null
    szx_row() {  # tool command shell-mode
        rm -f out.szx out.sna
        eval "$2" >/dev/null 2>&1 || true
        local verdict=-
        if [ "$1" = mendle ]; then
            verdict=WRONG
            snapconv out.szx out.sna 2>/dev/null && cmp -s out.sna expected.sna && verdict=ok
            [ $verdict = ok ] || failures=$((failures + 1))
        fi
        local seconds kib ratio
        seconds=$(median_seconds "$2" "$3")
        kib=$(peak_kib "$2")
        ratio=$(awk -v t="$seconds" -v f="$floor_time" 'BEGIN {printf "%.2f", t / f}')
        rows+=("| w12 | $1 | $seconds | $kib | $ratio | $verdict |")
        printf '%-8s %-22s %10ss %8s KiB  x%-6s %s\n' w12 "$1" "$seconds" "$kib" "$ratio" "$verdict" >&2
    }
    floor_time=$(median_seconds "cat patch.hex in.szx" -N)
    rows+=("| w12 | cat hex image (floor) | $floor_time | - | 1.00 | - |")
    szx_row mendle "$mendle -szx in.szx out.szx patch.hex" -N
    szx_row "snapconv in.szx out.szx" "snapconv in.szx out.szx" -N
    cd "$root"
else
    echo "W7 left out: snapconv is not installed (Debian fuse-emulator-utils)" >&2
fi
# W8 and W9: mendle-diff on two images, against reading both; the patch
# is checked by applying it with mendle
diff_rows() {  # workload size cmp?
    "$generate" "$1" "$work/$1" $2
    cd "$work/$1"
    local verdict=WRONG
    rm -f patch.hex out.bin
    "$mendle_diff" -b0 in.bin expected.bin patch.hex && "$mendle" -b0 in.bin out.bin patch.hex &&
        cmp -s out.bin expected.bin && verdict=ok
    [ $verdict = ok ] || failures=$((failures + 1))
    rm -f out.bin
    local commands=("cat in.bin expected.bin" "$mendle_diff -b0 in.bin expected.bin patch.hex"
                    "$mendle_diff -nocrc -b0 in.bin expected.bin patch.hex")
    # cmp stops at the first difference when its output is /dev/null
    [ "$3" = cmp ] && commands+=("cmp -l in.bin expected.bin > cmp.out")
    hyperfine --style none --runs "$runs" --warmup 1 -i --prepare "rm -f patch.hex" --export-csv "$work/.times.csv" "${commands[@]}" >/dev/null 2>&1 || true
    local floor
    floor=$(awk -F, 'NR == 2 {printf "%.6f", $4}' "$work/.times.csv")
    local names=("cat of both (floor)" "mendle-diff" "mendle-diff -nocrc" "cmp -l") i
    for i in "${!commands[@]}"; do
        local seconds ratio kib check=-
        seconds=$(awk -F, -v row=$((i + 2)) 'NR == row {printf "%.6f", $4}' "$work/.times.csv")
        ratio=$(awk -v t="$seconds" -v f="$floor" 'BEGIN {printf "%.2f", t / f}')
        kib=$(peak_kib "${commands[$i]}")
        [ "$i" = 1 ] && check=$verdict
        rows+=("| $1 | ${names[$i]} | $seconds | $kib | $ratio | $check |")
        printf '%-8s %-22s %10ss %8s KiB  x%-6s %s\n' "$1" "${names[$i]}" "$seconds" "$kib" "$ratio" "$check" >&2
    done
    cd "$root"
}
diff_rows w8 "$size" cmp
diff_rows w9 "" ""
diff_rows w14 "" cmp
# W19: W13's kind of patch on a 16 MiB raw image in the page (web/build.sh),
# in headless Chromium: the module's run beside the native one, and the
# time from the click to the download
if command -v node >/dev/null && command -v chromium >/dev/null && [ -f "$root/web/dist/mendle.html" ] &&
    [ -d "$root/web/node_modules/playwright-core" ]; then
    "$generate" w13 "$work/w19" 16777216
    (cd "$work/w19" && "$mendle_diff" -b0 in.bin expected.bin patch.hex)
    if page_rows=$(node "$root/web/tests/page_bench.mjs" "$work/w19" "$mendle" "$runs"); then :; else failures=$((failures + 1)); fi
    while IFS= read -r line; do rows+=("$line"); echo "$line" >&2; done <<< "$page_rows"
    rm -rf "$work/w19"
else
    echo "W19 left out: it needs node, chromium, web/dist/mendle.html (web/build.sh) and playwright-core (npm ci --prefix web)" >&2
fi
# W13: a patch of 10^4 records spread over the image, made by mendle-diff
"$generate" w13 "$work/w13" "$size"
cd "$work/w13"
# (the patch as before, without its "Made for" line; and with it, the
# whole image then read and summed in place of the kernel's copy)
"$mendle_diff" -nocrc -b0 in.bin expected.bin patch.hex
"$mendle_diff" -b0 in.bin expected.bin made-for.hex
floor_time=""
row w13 "cat (floor)" "cat in.bin > out.bin" "" no
row w13 "mendle" "$mendle -b0 in.bin out.bin patch.hex" "" yes
row w13 "mendle, Made for line" "$mendle -b0 in.bin out.bin made-for.hex" "" yes
cd "$root"
rm -rf "$work"/w1 "$work"/w4 "$work"/w6 "$work"/w7 "$work"/w8 "$work"/w13 "$work"/w14

echo
echo "| workload | tool | median s | peak KiB | × floor | output |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"

echo
echo "| workload | path | cat median s | mendle median s | mendle ÷ cat | output |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${pipe_rows[@]}"

echo
echo "| W1 size | cat median s | mendle median s | mendle ÷ cat | peak KiB |"
echo "|---|---|---|---|---|"
for s in $scaling_sizes; do
    "$generate" w1 "$work/scale" "$s"
    cd "$work/scale"
    rm -f out.bin
    "$mendle" in.bin out.bin patch.hex
    cmp -s out.bin expected.bin || { echo "W1 at $s: WRONG output" >&2; failures=$((failures + 1)); }
    hyperfine --style none --runs "$runs" --warmup 1 --prepare "rm -f out.bin; sync" --export-csv "$work/.times.csv" \
        "cat in.bin > out.bin" "$mendle in.bin out.bin patch.hex" >/dev/null 2>&1
    c=$(awk -F, 'NR == 2 {printf "%.6f", $4}' "$work/.times.csv")
    t=$(awk -F, 'NR == 3 {printf "%.6f", $4}' "$work/.times.csv")
    echo "| $s | $c | $t | $(awk -v t="$t" -v c="$c" 'BEGIN {printf "%.2f", t / c}') | $(peak_kib "$mendle in.bin out.bin patch.hex") |"
    cd "$root"
    rm -rf "$work/scale"
done

if ((failures > 0)); then
    echo "$failures outputs were wrong" >&2
    exit 1
fi
