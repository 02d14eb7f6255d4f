#!/bin/bash
# Runs a command beside an IBus daemon of its own with the pinyin engine switched on, in
# the caller's X server and session bus (xvfb-run, dbus-run-session), and sets VELBRA_IBUS
# for it. Without IBus or its pinyin engine the command runs alone, without VELBRA_IBUS.
set -u
if ! command -v ibus-daemon >/dev/null || [ ! -e /usr/share/ibus/component/libpinyin.xml ]; then
  exec "$@"
fi
tmp=$(mktemp -d)
# A fresh configuration and cache: the daemon's address file, and no learnt phrases.
export XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache"
ibus-daemon --panel=disable --emoji-extension=disable 2>"$tmp/daemon.log" &
daemon=$!
cleanup() {
  kill "$daemon" 2>/dev/null
  wait "$daemon" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
for _ in $(seq 300); do
  compgen -G "$tmp/config/ibus/bus/*" >/dev/null && break
  sleep 0.1
done
for _ in $(seq 20); do
  timeout 20 ibus engine libpinyin >/dev/null 2>&1
  if [ "$(timeout 20 ibus engine 2>/dev/null)" = libpinyin ]; then
    export VELBRA_IBUS=libpinyin
    break
  fi
  sleep 0.2
done
[ -n "${VELBRA_IBUS:-}" ] || { echo "with-ibus: the pinyin engine did not start"; cat "$tmp/daemon.log"; }
"$@"
status=$?
exit $status
