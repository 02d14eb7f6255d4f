#!/usr/bin/env python3
"""How long the program lingers after its window has gone, as a user sees it.

Runs inside an X session with a sound server (bench/program_exit.sh provides one):
  program_exit.py PROGRAM GAME.nes [--runs N]

Each run starts the program on the game (a battery cartridge, so that a save is written at the
end) in a fresh user-data folder, waits until the game's picture shows, and closes the window
through the window manager (as its close button does). From outside it then polls, about every
millisecond, the window's map state over its own X connection and the process: the figure is
the time from the window's disappearance (no longer viewable) to the process's end. It also
checks that the battery save and the window's place were written before the end.
"""
import argparse
import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import tempfile
import time

xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ERROR_HANDLER(lambda display, error: 0)  # a window gone is an answer here
xlib.XSetErrorHandler(ignore_errors)
IS_VIEWABLE = 2
MAP_STATE_OFFSET = 92  # offsetof(XWindowAttributes, map_state) on LP64


def viewable(display, window):
    attributes = ctypes.create_string_buffer(256)
    if not xlib.XGetWindowAttributes(display, window, attributes):
        return False
    return int.from_bytes(attributes.raw[MAP_STATE_OFFSET:MAP_STATE_OFFSET + 4], "little") == IS_VIEWABLE


def window_of(pid):
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "^Velbra$"],
                         capture_output=True, text=True).stdout.split()
    return int(out[0]) if out else None


def picture_lit(window):
    out = subprocess.run(["import", "-window", str(window), "-crop", "500x300+150+120", "-format", "%[fx:mean]",
                          "info:"], capture_output=True, text=True).stdout.strip()
    try:
        return float(out) > 0.02
    except ValueError:
        return False


def saved(data):
    saves = os.path.join(data, "Velbra", "saves")
    if not os.path.isdir(saves):
        return False
    for name in os.listdir(saves):
        with open(os.path.join(saves, name), "rb") as f:
            if f.read(11) == b"VELBRA-SAVE":
                return True
    return False


def one_run(program, game, display):
    home = tempfile.mkdtemp(prefix="velbra-exit-")
    data = os.path.join(home, "data")
    env = dict(os.environ, HOME=os.path.join(home, "home"), XDG_DATA_HOME=data,
               XDG_CONFIG_HOME=os.path.join(home, "config"), SDL_VIDEODRIVER="x11")
    cartridge = os.path.join(home, "game.nes")
    shutil.copyfile(game, cartridge)
    proc = subprocess.Popen([program, cartridge], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        window, deadline = None, time.monotonic() + 120
        while time.monotonic() < deadline and not (window and picture_lit(window)):
            window = window or window_of(proc.pid)
            time.sleep(0.05)
        if not window:
            return None
        time.sleep(1.0)  # a second of play: the sound device is busy
        subprocess.run(["wmctrl", "-i", "-c", hex(window)])
        gone = end = None
        deadline = time.monotonic() + 60
        while end is None and time.monotonic() < deadline:
            now = time.monotonic()
            if gone is None and not viewable(display, window):
                gone = now
            if proc.poll() is not None:
                end = now
                gone = gone or now
            time.sleep(0.001)
        if end is None:
            return None
        state = os.path.join(data, "Velbra", "config", "shell-state.json")
        return end - gone, saved(data), os.path.exists(state), proc.returncode
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("game")
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    display = xlib.XOpenDisplay(None)
    if not display:
        raise SystemExit("no X display")
    figures = []
    for run in range(args.runs):
        result = one_run(args.program, args.game, display)
        if result is None:
            print(f"run {run + 1}: no window or no end")
            continue
        linger, battery, state, code = result
        figures.append(linger)
        print(f"run {run + 1}: {linger * 1000:.0f} ms from the window's disappearance to the end "
              f"(exit {code}, battery save {'written' if battery else 'MISSING'}, "
              f"window place {'written' if state else 'MISSING'})")
    if figures:
        print(f"window gone to process end: median {statistics.median(figures) * 1000:.0f} ms, "
              f"max {max(figures) * 1000:.0f} ms over {len(figures)} runs; load average "
              f"{os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
