#!/usr/bin/env bash
# Builds the release of the committed state (HEAD), not of the working tree: an optimised,
# stripped Varnelle.exe with its version record, and dist/Varnelle-<version>.zip holding it
# with the players' README. The same commit gives the same bytes: no link timestamp, no
# build paths, file times taken from the commit, fixed order and permissions in the zip.
# Arguments go to CMake, e.g. -DVARNELLE_LINK_QQ=https://... With VARNELLE_TXT set to the
# prepared Option_SocialFunctionControl.txt, the zip carries that file beside the program too.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${RELEASE_DIR:-$root/build-release}"

bash "$root/tools/deps.sh"

if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "note: uncommitted changes are left out; the release is built from HEAD" >&2
fi
commit="$(git -C "$root" rev-parse HEAD)"
commit_time="$(git -C "$root" log -1 --format=%ct HEAD)"
version="$(sed -n 's/^project(Varnelle VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' "$root/CMakeLists.txt")"

# A fresh export at a fixed place; the compiler is told to write it as "." anyway.
src="$out/src"
rm -rf "$src" "$out/obj" "$out/stage"
mkdir -p "$src" "$out/stage"
git -C "$root" archive --format=tar "$commit" | tar -x -C "$src"

map="-ffile-prefix-map=$src=."
cmake -S "$src" -B "$out/obj" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$map" -DCMAKE_CXX_FLAGS="$map" \
  -DCMAKE_EXE_LINKER_FLAGS="-s -Wl,--no-insert-timestamp" "$@" >/dev/null
cmake --build "$out/obj" --target Varnelle -j "$(nproc)"

stage="$out/stage"
cp "$out/obj/app/Varnelle.exe" "$stage/Varnelle.exe"
# Notepad on every Windows 10 reads UTF-8 with a byte-order mark and CRLF line ends.
{ printf '\357\273\277'; sed 's/$/\r/' "$src/docs/player-readme.txt"; } >"$stage/README.txt"
files=(Varnelle.exe README.txt)
if [ -n "${VARNELLE_TXT:-}" ]; then
  cp "$VARNELLE_TXT" "$stage/Option_SocialFunctionControl.txt"
  files+=(Option_SocialFunctionControl.txt)
fi
(cd "$stage" && chmod 0644 "${files[@]}" && touch -d "@$commit_time" "${files[@]}")
bash "$src/tests/check-imports.sh" "$stage"

mkdir -p "$root/dist"
zip="$root/dist/Varnelle-$version.zip"
rm -f "$zip"
(cd "$stage" && TZ=UTC zip -X -q -9 "$zip" "${files[@]}")

echo "commit   $commit"
echo "exe      $(stat -c %s "$stage/Varnelle.exe") bytes  $(sha256sum "$stage/Varnelle.exe" | cut -d' ' -f1)"
echo "zip      $zip"
echo "         $(stat -c %s "$zip") bytes  $(sha256sum "$zip" | cut -d' ' -f1)"
