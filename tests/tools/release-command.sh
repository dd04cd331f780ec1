#!/usr/bin/env bash
# tools/release.sh as a maker runs it, on a snapshot of this source tree committed to a scratch
# repository (the script builds a commit, not the working tree):
#   - without the TXT and with the placeholder links it refuses, names each, and writes no zip;
#   - complete and signed with a throwaway self-signed certificate, the zip holds the exe, the
#     players' README and the TXT, the signature verifies, and the password shows nowhere: not in
#     the output, and not in the environment of any program the release starts, the first one and
#     the package manager's included (stand-ins on PATH record each environment);
#   - a --draft build of the same commit in another folder has "draft" in the zip's name, warns of
#     SmartScreen, and its unsigned exe is byte for byte the unsigned exe of the first build.
# Usage: release-command.sh SOURCE_DIR
set -uo pipefail
export LC_ALL=C.UTF-8
SOURCE="$1"
WORK="$(mktemp -d /tmp/varnelle-release.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

expect_eq() {
  [ "$2" = "$3" ] || fail "$1: expected [$3], got [$2]"
}

# listing ZIP: the names in the zip, one a line, in order.
listing() {
  unzip -Z1 "$1" | paste -sd' ' -
}

snap="$WORK/source"
mkdir -p "$snap"
tar -C "$SOURCE" --exclude=./.git --exclude='./build*' --exclude=./dist -cf - . | tar -x -C "$snap"
git -C "$snap" init -q && git -C "$snap" add -A &&
  git -C "$snap" -c user.name=test -c user.email=test@example.invalid commit -qm snapshot ||
  fail "cannot commit the snapshot"
release="$snap/tools/release.sh"

links=(-DVARNELLE_LINK_QQ=https://qm.qq.com/q/Xq7mR2bK
  -DVARNELLE_LINK_DOUYIN=https://www.douyin.com/user/MS4wLjABAAAA7kQ
  -DVARNELLE_LINK_BILIBILI=https://space.bilibili.com/3461571)
printf 'SocialFunction01=1\r\nSocialFunction02=1\r\n' >"$WORK/Option_SocialFunctionControl.txt"

# ---- Refused: no TXT, placeholder links -----------------------------------------------------------
RELEASE_DIR="$WORK/refused" DIST_DIR="$WORK/dist-refused" env -u VARNELLE_TXT -u VARNELLE_SIGN_PFX \
  bash "$release" >"$WORK/refused.log" 2>&1
status=$?
((status != 0)) || fail "an incomplete release succeeded: $(cat "$WORK/refused.log")"
for want in 'release: refused' VARNELLE_TXT VARNELLE_LINK_QQ VARNELLE_LINK_DOUYIN VARNELLE_LINK_BILIBILI --draft; do
  grep -qF -- "$want" "$WORK/refused.log" || fail "the refusal does not mention $want: $(cat "$WORK/refused.log")"
done
[ -z "$(find "$WORK" -name '*.zip')" ] || fail "the refused release wrote a zip"
[ -z "$(find "$WORK/refused" -name Varnelle.exe)" ] || fail "the refused release built the exe"
echo "ok: refused without the TXT and with placeholder links"

# ---- Complete and signed ---------------------------------------------------------------------------
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/key.pem" -out "$WORK/cert.pem" -days 2 \
  -subj "/CN=Varnelle test signer" >/dev/null 2>&1 || fail "cannot make a test certificate"
(umask 077 && head -c 24 /dev/urandom | base64 | tr -d '/+=\n' >"$WORK/password")
openssl pkcs12 -export -inkey "$WORK/key.pem" -in "$WORK/cert.pem" -out "$WORK/signer.pfx" \
  -passout "file:$WORK/password" || fail "cannot make the PFX"
password="$(cat "$WORK/password")"
# Stand-ins that write down their environment and run the real program.
shims="$WORK/shims"
envs="$WORK/envs"
mkdir -p "$shims" "$envs"
watched=(dirname mktemp dpkg-query apt-get git cmake osslsigncode openssl zip)
for name in "${watched[@]}"; do
  real="$(command -v "$name")" || real="/bin/false"
  printf '#!/bin/sh\nenv >"%s/%s.$$"\nexec "%s" "$@"\n' "$envs" "$name" "$real" >"$shims/$name"
  chmod +x "$shims/$name"
done
PATH="$shims:$PATH" VARNELLE_SIGN_PASSWORD="$password" VARNELLE_SIGN_PFX="$WORK/signer.pfx" \
  VARNELLE_TXT="$WORK/Option_SocialFunctionControl.txt" RELEASE_DIR="$WORK/signed" DIST_DIR="$WORK/dist" \
  bash "$release" "${links[@]}" >"$WORK/signed.log" 2>&1 || fail "the complete release failed: $(tail -n 30 "$WORK/signed.log")"
for name in dirname dpkg-query git cmake osslsigncode openssl; do
  ls "$envs/$name".* >/dev/null 2>&1 || fail "the release did not run $name through PATH"
done
leaked="$(grep -lF -e "$password" -e VARNELLE_SIGN_PASSWORD -r "$envs")"
[ -z "$leaked" ] || fail "the password reached the environment of: $(basename -a $leaked | sed 's/\..*//' | sort -u | paste -sd' ' -)"
zip="$WORK/dist/Varnelle-1.0.0.zip"
grep -qxF "zip       $zip" "$WORK/signed.log" || fail "the release does not say where the zip is: $(cat "$WORK/signed.log")"
grep -qxF "exe       $WORK/signed/stage/Varnelle.exe" "$WORK/signed.log" || fail "the release does not say where the exe is"
grep -qF -- "$password" "$WORK/signed.log" && fail "the password shows in the release's output"
expect_eq "files of the zip" "$(listing "$zip")" "Varnelle.exe README.txt Option_SocialFunctionControl.txt"
mkdir -p "$WORK/unzipped"
unzip -q "$zip" -d "$WORK/unzipped" || fail "cannot unzip $zip"
cmp -s "$WORK/unzipped/Option_SocialFunctionControl.txt" "$WORK/Option_SocialFunctionControl.txt" ||
  fail "the zip's TXT is not the prepared one"
grep -q 'Varnelle' "$WORK/unzipped/README.txt" || fail "the zip's README is not the players' one"
osslsigncode verify -in "$WORK/unzipped/Varnelle.exe" -CAfile "$WORK/cert.pem" >"$WORK/verify.log" 2>&1 ||
  fail "the zip's exe does not verify: $(cat "$WORK/verify.log")"
grep -q 'CN *= *Varnelle test signer' "$WORK/verify.log" || fail "signed by someone else: $(cat "$WORK/verify.log")"
unsigned_hash="$(sha256sum "$WORK/signed/unsigned/Varnelle.exe" | cut -d' ' -f1)"
grep -qF "$unsigned_hash" "$WORK/signed.log" || fail "the release does not print the unsigned exe's hash"
grep -qF "$(sha256sum "$WORK/unzipped/Varnelle.exe" | cut -d' ' -f1)" "$WORK/signed.log" ||
  fail "the release does not print the signed exe's hash"
echo "ok: complete, signed release"

# ---- Draft of the same commit elsewhere, no certificate --------------------------------------------
RELEASE_DIR="$WORK/draft" DIST_DIR="$WORK/dist" env -u VARNELLE_TXT -u VARNELLE_SIGN_PFX \
  bash "$release" --draft "${links[@]}" >"$WORK/draft.log" 2>&1 || fail "the draft failed: $(tail -n 30 "$WORK/draft.log")"
draft_zip="$WORK/dist/Varnelle-1.0.0-draft.zip"
grep -qxF "zip       $draft_zip" "$WORK/draft.log" || fail "the draft zip's name: $(cat "$WORK/draft.log")"
grep -q 'VARNELLE_TXT' "$WORK/draft.log" || fail "the draft does not say that the TXT is missing"
grep -q 'unsigned' "$WORK/draft.log" && grep -q 'SmartScreen' "$WORK/draft.log" ||
  fail "the draft does not warn that the exe is unsigned"
expect_eq "files of the draft zip" "$(listing "$draft_zip")" "Varnelle.exe README.txt"
mkdir -p "$WORK/draft-unzipped"
unzip -q "$draft_zip" -d "$WORK/draft-unzipped" || fail "cannot unzip $draft_zip"
cmp "$WORK/draft-unzipped/Varnelle.exe" "$WORK/signed/unsigned/Varnelle.exe" ||
  fail "two builds of one commit gave different exes"
echo "ok: draft; the unsigned exe is the same in both builds ($unsigned_hash)"
