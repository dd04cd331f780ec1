#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, and only those that are missing,
# and makes the zh_CN.UTF-8 locale that players' system texts come in.
set -euo pipefail

packages=(
  cmake make g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth x11-utils xdotool imagemagick fonts-wqy-microhei
  googletest python3 zip unzip git locales osslsigncode openssl fuse3 python3-fusepy
  clang-16 lld-16 clang-tidy-16
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Wine takes its language from the Unix locale; Debian ships only C.UTF-8 ready-made.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
  echo "Making the zh_CN.UTF-8 locale"
  $sudo localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
