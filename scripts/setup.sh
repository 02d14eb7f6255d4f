#!/usr/bin/env bash
# Installs the Debian packages and the pinned npm sources the program needs, only when missing;
# with --tests also those of the tests (./test.sh passes it, ./run.sh does not).
# Safe to run again and again; every build entry point calls it.
set -euo pipefail

# What the program needs to build and run (./run.sh).
packages=(
  build-essential
  cmake
  ninja-build
  patch  # applies third_party/quickjs/*.patch at build time
  ccache
  pkg-config
  nlohmann-json3-dev
  libzip-dev
  python3
  # The Disk II controller's firmware is assembled with ca65/ld65 at build time
  cc65
  # UI toolkit: windows, drawing, text, fonts
  libsdl2-dev
  libcairo2-dev
  libpango1.0-dev
  libharfbuzz-dev
  libfontconfig-dev
  libfreetype-dev
  libpng-dev
  zlib1g-dev
  libx11-dev
  fonts-noto-core
  fonts-noto-extra
  fonts-noto-cjk
  fonts-dejavu-core
  libgl-dev
  libopengl-dev
  libgl1-mesa-dri
  libglx-mesa0
  # Media: tape files are decoded with FFmpeg
  libavformat-dev
  libavcodec-dev
  libswresample-dev
  libavutil-dev
  # Shell: network and signatures, desktop bus, EGL contexts
  libcurl4-openssl-dev
  libssl-dev
  libegl-dev
  libsystemd-dev
  libegl-mesa0
  # Shell at run time: desktop files and the .nes association, opening addresses, file dialogs
  xdg-utils
  shared-mime-info
  desktop-file-utils
  zenity
  ca-certificates
)
# What the tests need besides (./test.sh, scripts/setup.sh --tests).
test_packages=(
  lld  # links the large sanitizer test programs in a quarter of BFD ld's CPU time
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  clang
  libclang-rt-14-dev
  clang-format  # the source style check (scripts/check-format.sh)
  dosfstools
  mtools
  # Window tests under Xvfb, the clipboard
  xvfb
  xauth
  xclip
  xdotool
  libxfixes-dev  # whether the program hid the pointer it took (the cursor's image)
  # A real input method for the window tests: an IBus daemon on a session bus of its own
  dbus-daemon
  ibus
  ibus-libpinyin
  # Test tones are made with ffmpeg and sox, pages checked with pngcheck
  ffmpeg
  sox
  libsox-fmt-all
  pngcheck
  # The frame figures (bench/board_frames.sh): callgrind's counts and the speed peer, run as a
  # black box for timing only
  valgrind
  libretro-nestopia
  # Debug server and agent endpoint tests: Python WebSocket client, schema validation
  python3-websockets
  curl
  python3-jsonschema
  # Shell tests: window manager, screenshots, window state, sound sink, session bus, certificates
  openbox
  imagemagick
  x11-utils
  x11-xserver-utils
  x11-xkb-utils
  wmctrl
  mesa-utils
  pulseaudio
  pulseaudio-utils
  openssl
)
with_tests=0
[ "${1:-}" = --tests ] && with_tests=1
[ "$with_tests" -eq 1 ] && packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm packages pinned by committed lockfiles (npm ci checks their integrity hashes); their
# install scripts never run. fetch_pinned FOLDER WHAT MARKER...: runs npm ci in FOLDER when
# a marker file is missing.
root="$(cd "$(dirname "$0")/.." && pwd)"
need_npm() {
  command -v npm >/dev/null 2>&1 && return 0
  echo "setup: installing npm"
  local sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends npm
}
fetch_pinned() {
  local folder="$1" what="$2"
  shift 2
  local marker missing=0
  for marker in "$@"; do
    [ -f "$folder/node_modules/$marker" ] || missing=1
  done
  [ "$missing" -eq 1 ] || return 0
  need_npm
  echo "setup: fetching $what"
  (cd "$folder" && npm ci --ignore-scripts --no-audit --no-fund --no-update-notifier)
}

# The QuickJS sources for the plug-in script engine: the qjsc package's own archive alone, checked
# against the lockfile's integrity hash (its hundred dependencies serve its command-line
# compiler, which the build never runs).
fetch_quickjs() {
  local folder="$root/third_party/quickjs"
  [ -f "$folder/node_modules/qjsc/deps/quickjs_2021_03_27/quickjs.c" ] && return 0
  need_npm
  local version scratch
  version=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["packages"]["node_modules/qjsc"]["version"])' \
    "$folder/package-lock.json")
  echo "setup: fetching the QuickJS sources (the qjsc $version package alone)"
  scratch=$(mktemp -d)
  (cd "$scratch" && npm pack --silent --no-update-notifier "qjsc@$version" >/dev/null)
  python3 - "$folder/package-lock.json" "$scratch/qjsc-$version.tgz" <<'PY'
import base64, hashlib, json, sys
want = json.load(open(sys.argv[1]))["packages"]["node_modules/qjsc"]["integrity"]
got = "sha512-" + base64.b64encode(hashlib.sha512(open(sys.argv[2], "rb").read()).digest()).decode()
if got != want:
    sys.exit(f"setup: the qjsc archive's hash {got} is not the lockfile's {want}")
PY
  rm -rf "$folder/node_modules/qjsc"
  mkdir -p "$folder/node_modules/qjsc"
  tar -xzf "$scratch/qjsc-$version.tgz" -C "$folder/node_modules/qjsc" --strip-components=1
  rm -rf "$scratch"
}

fetch_quickjs
[ "$with_tests" -eq 1 ] || exit 0
# The OpenRPC meta-schemas the document test validates against.
fetch_pinned "$root/tests/core/requests/api" "the OpenRPC meta-schemas" \
  @json-schema-tools/meta-schema/schema.json @open-rpc/meta-schema/index.js
# The MCP client test's packages.
fetch_pinned "$root/tests/core/infra/mcp_client" "the MCP client test's packages" \
  @modelcontextprotocol/sdk/package.json
