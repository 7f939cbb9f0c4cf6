#!/usr/bin/env bash
# Builds web/dist/mendle.html: the page, with the three programs compiled
# from the same sources to one WebAssembly module inlined in it, so that
# the one file works opened from a disk, offline. Installs nothing; says
# what it needs when it is missing:
#   em++          Debian emscripten (apt-get install emscripten)
#   zlib's source for .SZX snapshots: a folder holding deflate.c, given as
#                 MENDLE_ZLIB_SOURCE or found in web/zlib (Debian: a deb-src
#                 line, then apt-get source zlib; its zlib-*/ folder)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=$here/dist
zlib=${MENDLE_ZLIB_SOURCE:-}
if [ -z "$zlib" ]; then
    for candidate in "$here"/zlib "$here"/zlib-*/; do
        [ -f "$candidate/deflate.c" ] && zlib=${candidate%/} && break
    done
fi

command -v em++ >/dev/null || { echo "web/build.sh needs em++: Debian emscripten (apt-get install emscripten)" >&2; exit 1; }
if [ -z "$zlib" ] || [ ! -f "$zlib/deflate.c" ]; then
    echo "web/build.sh needs zlib's source for .SZX snapshots: a deb-src line, then 'apt-get source zlib' in web/," >&2
    echo "or MENDLE_ZLIB_SOURCE=<the folder holding deflate.c>" >&2
    exit 1
fi
# Debian's emscripten runs its tools with node and Debian's node modules
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

version=$(sed -n 's/^project(mendle VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
objects=$out/objects
mkdir -p "$objects"
flags=(-O2 -fwasm-exceptions)

# zlib: the library's own files, nothing of its tools or tests
zlib_objects=()
for name in adler32 compress crc32 deflate inflate inffast inftrees trees uncompr zutil; do
    emcc "${flags[@]}" -I"$zlib" -c "$zlib/$name.c" -o "$objects/zlib-$name.o"
    zlib_objects+=("$objects/zlib-$name.o")
done

# the core: every source but the native programs' mains, which web_main.cpp stands for
sources=()
while IFS= read -r source; do
    case $source in */run/main.cpp | */diff/diff_main.cpp | */pok/pok_main.cpp) continue ;; esac
    sources+=("$source")
done < <(find "$root/src" -name '*.cpp' | sort)
sources+=("$here/web_main.cpp")

core_objects=()
for source in "${sources[@]}"; do
    object=$objects/$(basename "${source%.cpp}").o
    em++ -std=c++20 "${flags[@]}" -Wall -Wextra -DMENDLE_HAVE_ZLIB -DMENDLE_VERSION="\"$version\"" \
        -I"$root/src" -I"$zlib" -c "$source" -o "$object" &
    core_objects+=("$object")
    # two at a time: emscripten's compiler is slow to start
    (($(jobs -r | wc -l) < 2)) || wait -n
done
wait

em++ "${flags[@]}" "${core_objects[@]}" "${zlib_objects[@]}" -o "$out/mendle.js" \
    -sMODULARIZE=1 -sEXPORT_NAME=createMendle -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 \
    -sSINGLE_FILE=1 -sENVIRONMENT=web,node -sEXPORTED_RUNTIME_METHODS=FS,callMain

# the page with the module in place of its marker line
{
    sed '/<!-- the module -->/,$d' "$here/page.html"
    printf '<script>\n'
    cat "$out/mendle.js"
    printf '\n</script>\n'
    sed '1,/<!-- the module -->/d' "$here/page.html"
} > "$out/mendle.html"
echo "made $out/mendle.html ($(wc -c < "$out/mendle.html") bytes)"
