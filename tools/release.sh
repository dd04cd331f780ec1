#!/usr/bin/env bash
# Builds the players' release of the committed state (HEAD), not of the working tree: an
# optimised, stripped Varnelle.exe with its version record, and dist/Varnelle-<version>.zip
# holding it, the players' README and the prepared TXT. The same commit gives the same bytes for
# the unsigned exe: no link timestamp, no build paths, file times taken from the commit, fixed
# order and permissions in the zip.
#
#   VARNELLE_TXT=path/to/Option_SocialFunctionControl.txt bash tools/release.sh -DVARNELLE_LINK_QQ=...
#
# Arguments go to CMake. The release is refused unless the TXT is given and every contact link
# is set away from its placeholder; --draft builds anyway, into Varnelle-<version>-draft.zip.
# Signing (Authenticode): VARNELLE_SIGN_PFX names a PKCS#12 file; its password comes from
# VARNELLE_SIGN_PASSWORD or the file VARNELLE_SIGN_PASSWORD_FILE; VARNELLE_SIGN_TIMESTAMP names
# an RFC 3161 timestamp server. RELEASE_DIR and DIST_DIR move build-release/ and dist/.
set -euo pipefail
# The signing password leaves the environment before any other program starts (the package
# manager, git, the build's many processes): an unexported shell variable is passed to none. Only
# the signing step reads it, from a private file.
sign_password="${VARNELLE_SIGN_PASSWORD-}"
sign_password_file="${VARNELLE_SIGN_PASSWORD_FILE-}"
unset VARNELLE_SIGN_PASSWORD VARNELLE_SIGN_PASSWORD_FILE

root="$(cd "$(dirname "$0")/.." && pwd)"
out="${RELEASE_DIR:-$root/build-release}"
dist="${DIST_DIR:-$root/dist}"

draft=0
cmake_args=()
for a in "$@"; do
  if [ "$a" = --draft ]; then draft=1; else cmake_args+=("$a"); fi
done

pfx="${VARNELLE_SIGN_PFX:-}"
if [ -n "$pfx" ]; then
  if [ ! -r "$pfx" ]; then
    echo "release: VARNELLE_SIGN_PFX=$pfx cannot be read" >&2
    exit 1
  fi
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  # osslsigncode and openssl read the password from this file, never from an argument.
  passfile="$sign_password_file"
  if [ -z "$passfile" ]; then
    passfile="$work/pass"
    (umask 077 && printf '%s' "$sign_password" >"$passfile")
  fi
fi
unset sign_password

bash "$root/tools/deps.sh"

if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "note: uncommitted changes are left out; the release is built from HEAD" >&2
fi
commit="$(git -C "$root" rev-parse HEAD)"
commit_time="$(git -C "$root" log -1 --format=%ct HEAD)"
version="$(sed -n 's/^project(Varnelle VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' "$root/CMakeLists.txt")"

# A fresh export at a fixed place; the compiler is told to write it as "." anyway.
src="$out/src"
rm -rf "$src" "$out/obj" "$out/stage" "$out/unsigned"
mkdir -p "$src" "$out/stage" "$out/unsigned"
git -C "$root" archive --format=tar "$commit" | tar -x -C "$src"

map="-ffile-prefix-map=$src=."
cmake -S "$src" -B "$out/obj" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$map" -DCMAKE_CXX_FLAGS="$map" \
  -DCMAKE_EXE_LINKER_FLAGS="-s -Wl,--no-insert-timestamp" ${cmake_args[@]+"${cmake_args[@]}"} >/dev/null

# A zip for players carries the TXT the program asks for and the maker's own contact links.
missing=()
if [ -z "${VARNELLE_TXT:-}" ]; then
  missing+=("the prepared TXT: set VARNELLE_TXT=path/to/Option_SocialFunctionControl.txt")
elif [ ! -s "$VARNELLE_TXT" ]; then
  missing+=("the prepared TXT: VARNELLE_TXT=$VARNELLE_TXT is not a file with content")
fi
while read -r name placeholder; do
  value="$(sed -n "s/^$name:[A-Z]*=//p" "$out/obj/CMakeCache.txt")"
  if [ -z "$value" ] || [ "$value" = "$placeholder" ]; then
    missing+=("a contact link: $name is still $placeholder; pass -D$name=<your page>")
  fi
done < <(sed -n 's/^set(\(VARNELLE_LINK_[A-Z]*\) "\([^"]*\)" CACHE.*/\1 \2/p' "$src/CMakeLists.txt")
if ((${#missing[@]})); then
  if ((!draft)); then
    echo "release: refused, the zip would not be complete. Missing:" >&2
    printf '  - %s\n' "${missing[@]}" >&2
    echo "release: --draft builds a zip named \"draft\" anyway, for trying it out." >&2
    exit 1
  fi
  echo "release: draft, not for players. Missing:"
  printf '  - %s\n' "${missing[@]}"
fi

cmake --build "$out/obj" --target Varnelle -j "${JOBS:-$(nproc)}"

stage="$out/stage"
unsigned="$out/unsigned/Varnelle.exe"
cp "$out/obj/app/Varnelle.exe" "$unsigned"
if [ -n "$pfx" ]; then
  timestamp=()
  [ -z "${VARNELLE_SIGN_TIMESTAMP:-}" ] || timestamp=(-ts "$VARNELLE_SIGN_TIMESTAMP")
  osslsigncode sign -pkcs12 "$pfx" -readpass "$passfile" -h sha256 -n Varnelle \
    ${timestamp[@]+"${timestamp[@]}"} -in "$unsigned" -out "$stage/Varnelle.exe" >"$work/sign.log" 2>&1 ||
    { cat "$work/sign.log" >&2; echo "release: signing failed" >&2; exit 1; }
  # Trusted for the check: the system's roots and the certificates in the PFX (a self-signed
  # one is its own root).
  openssl pkcs12 -in "$pfx" -nokeys -passin "file:$passfile" -out "$work/chain.pem" 2>/dev/null ||
    openssl pkcs12 -legacy -in "$pfx" -nokeys -passin "file:$passfile" -out "$work/chain.pem"
  [ ! -r /etc/ssl/certs/ca-certificates.crt ] || cat /etc/ssl/certs/ca-certificates.crt >>"$work/chain.pem"
  osslsigncode verify -in "$stage/Varnelle.exe" -CAfile "$work/chain.pem" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log" >&2; echo "release: the signature just made does not verify" >&2; exit 1; }
  signer="$(openssl x509 -in "$work/chain.pem" -noout -subject)"
else
  cp "$unsigned" "$stage/Varnelle.exe"
  echo "release: no certificate (VARNELLE_SIGN_PFX): Varnelle.exe is unsigned, and Windows"
  echo "         SmartScreen will warn players who start it."
fi

# Notepad on every Windows 10 reads UTF-8 with a byte-order mark and CRLF line ends.
{ printf '\357\273\277'; sed 's/$/\r/' "$src/docs/player-readme.txt"; } >"$stage/README.txt"
files=(Varnelle.exe README.txt)
if [ -s "${VARNELLE_TXT:-}" ]; then
  cp "$VARNELLE_TXT" "$stage/Option_SocialFunctionControl.txt"
  files+=(Option_SocialFunctionControl.txt)
fi
(cd "$stage" && chmod 0644 "${files[@]}" && touch -d "@$commit_time" "${files[@]}")
bash "$src/tests/check-imports.sh" "$stage"

mkdir -p "$dist"
suffix=""
((!draft)) || suffix=-draft
zip="$(cd "$dist" && pwd)/Varnelle-$version$suffix.zip"
rm -f "$zip"
(cd "$stage" && TZ=UTC zip -X -q -9 "$zip" "${files[@]}")

hash() { echo "$(stat -c %s "$1") bytes  $(sha256sum "$1" | cut -d' ' -f1)"; }
echo "commit    $commit"
echo "exe       $stage/Varnelle.exe"
if [ -n "$pfx" ]; then
  echo "          signed, $signer"
  echo "          $(hash "$stage/Varnelle.exe")"
fi
echo "unsigned  $unsigned"
echo "          $(hash "$unsigned")  (the same for the same commit)"
echo "zip       $zip"
echo "          $(hash "$zip")"
