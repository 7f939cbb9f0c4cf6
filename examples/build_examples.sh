#!/usr/bin/env bash
# Builds the example images and patches each with mendle:
#   hello.tap   a Spectrum tape from hello.asm, by pasmo (Debian pasmo)
#   hello.com   a CP/M command file from the same source
#   game.sna    a 48K snapshot made here: a 27-byte header (stack at 0xFF00,
#               interrupt mode 1), then 16 KiB of screen and 32 KiB of a
#               counting pattern
# Usage: examples/build_examples.sh [folder]   (default build/examples)
# Needs pasmo (Debian pasmo) and xxd (Debian xxd).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../build/examples}
mendle=$(command -v mendle || echo "$here/../build/mendle")
[ -x "$mendle" ] || { echo "build mendle first: cmake -S . -B build && cmake --build build" >&2; exit 1; }
for tool in pasmo xxd; do
    command -v $tool >/dev/null || { echo "needs $tool (Debian package $tool: apt-get install $tool)" >&2; exit 1; }
done
mkdir -p "$out"
cd "$out"

pasmo --equ CPM=0 --tapbas "$here/hello.asm" hello.tap
pasmo --equ CPM=1 "$here/hello.asm" hello.com
{
    head -c 23 /dev/zero
    printf '\000\377\001\007'                   # SP 0xFF00, IM 1, white border
    head -c 6144 /dev/zero                      # screen bitmap
    head -c 768 /dev/zero | tr '\0' '\070'      # attributes: black on white
    head -c 9472 /dev/zero
    for i in $(seq 0 127); do printf "%02x" "$((i * 2))"; done | xxd -r -p > pattern
    for i in $(seq 1 256); do cat pattern; done
    rm -f pattern
} > game.sna

"$mendle" -tap hello.tap hello2.tap "$here/hello-tap.hex"
"$mendle" -com hello.com hello2.com "$here/hello-com.hex"
"$mendle" -sna game.sna game2.sna < "$here/snapshot.hex"

for pair in hello.tap:hello2.tap hello.com:hello2.com game.sna:game2.sna; do
    echo "${pair%%:*} -> ${pair##*:}: $(cmp -l "${pair%%:*}" "${pair##*:}" | wc -l) bytes changed"
done
