#!/usr/bin/env bash
# Regenerates the embedded display font: the Quicksand 500 and 700 subsets under
# ui-kit/src/generated/fonts/. Data generation only: the outputs are committed, so builds
# need neither npm nor fontTools. The package version and both source hashes are pinned.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/ui-kit/src/generated/fonts"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 -c 'import fontTools' 2>/dev/null || {
  echo "gen-quicksand: needs python3-fonttools (apt-get install python3-fonttools)" >&2; exit 1; }

cd "$work"
npm pack --silent @expo-google-fonts/quicksand@0.4.1 >/dev/null
tar xzf expo-google-fonts-quicksand-0.4.1.tgz
sha256sum -c - <<'SUMS'
a128d9f99045ed38fdc0d9eafcbb80d8f90295a0826e88cab29468304f7cfe69  package/500Medium/Quicksand_500Medium.ttf
65561a329de20024699162ef86bec0e79a0415c90b30a60ebc301fc00d67f87b  package/700Bold/Quicksand_700Bold.ttf
SUMS

unicodes='U+000D,U+0020-007E,U+00A0-00FF,U+0102,U+0131,U+0152-0153,U+02BB-02BC,U+02C6,U+02DA,U+02DC,U+0300-0301,U+0303-0304,U+0308-0309,U+0323,U+2009,U+200B,U+2013-2014,U+2018-201A,U+201C-201E,U+2022,U+2026,U+2033,U+2039-203A,U+2044,U+20AC,U+2122,U+2212,U+2215'
for w in 500Medium 700Bold; do
  /usr/bin/python3 -m fontTools.subset "package/$w/Quicksand_$w.ttf" --unicodes="$unicodes" \
    --name-IDs=0,1,2,3,4,5,6,16,17 --output-file="$out/quicksand-${w:0:3}.ttf"
done
cp package/LICENSE_FONT "$out/OFL.txt"
sha256sum "$out"/quicksand-*.ttf
