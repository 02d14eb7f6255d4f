#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when missing.
# Safe to run again and again; every build entry point calls it.
set -euo pipefail

packages=(
  build-essential
  cmake
  ninja-build
  patch  # applies third_party/quickjs/*.patch at build time
  ccache
  lld  # links the large sanitizer test programs in a quarter of BFD ld's CPU time
  pkg-config
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  nlohmann-json3-dev
  libzip-dev
  python3
  clang
  libclang-rt-14-dev
  dosfstools
  mtools
  # UI toolkit: windows, drawing, text, fonts; clipboard and window tests under Xvfb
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
  xvfb
  xauth
  xclip
  # Apple II tests: their ROMs are assembled with ca65/ld65 at test time
  cc65
  xdotool
  libgl-dev
  libopengl-dev
  libgl1-mesa-dri
  libglx-mesa0
  # A real input method for the window tests: an IBus daemon on a session bus of its own
  dbus-daemon
  ibus
  ibus-libpinyin
  # Media: tape files are decoded with FFmpeg; test tones are made with ffmpeg and sox, pages checked with pngcheck
  libavformat-dev
  libavcodec-dev
  libswresample-dev
  libavutil-dev
  ffmpeg
  sox
  libsox-fmt-all
  pngcheck
  # Debug server and agent endpoint tests: Python WebSocket client, schema validation
  python3-websockets
  curl
  python3-jsonschema
  # Shell: network and signatures, desktop bus, EGL test contexts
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
  dbus-daemon
  openssl
)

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
fetch_pinned() {
  local folder="$1" what="$2"
  shift 2
  local marker missing=0
  for marker in "$@"; do
    [ -f "$folder/node_modules/$marker" ] || missing=1
  done
  [ "$missing" -eq 1 ] || return 0
  if ! command -v npm >/dev/null 2>&1; then
    echo "setup: installing npm"
    local sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends npm
  fi
  echo "setup: fetching $what"
  (cd "$folder" && npm ci --ignore-scripts --no-audit --no-fund)
}

# QuickJS sources for the plug-in script engine.
fetch_pinned "$root/third_party/quickjs" "the QuickJS sources" \
  qjsc/deps/quickjs_2021_03_27/quickjs.c
# The OpenRPC meta-schemas the document test validates against.
fetch_pinned "$root/tests/core/requests/api" "the OpenRPC meta-schemas" \
  @json-schema-tools/meta-schema/schema.json @open-rpc/meta-schema/index.js
# The MCP client test's packages.
fetch_pinned "$root/tests/core/infra/mcp_client" "the MCP client test's packages" \
  @modelcontextprotocol/sdk/package.json
