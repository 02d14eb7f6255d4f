#!/usr/bin/env python3
"""Pictures shown per frame published, as the X server has them (bench/frame_pacing.sh runs it).

  frame_pacing.py PROGRAM FLICKER.nes PIXEL_WATCH [--seconds N] [--effect NAME] [--state STATE]

--state fullscreen makes the window full screen, --state paused pauses the game (Ctrl+F8)
before the count (a paused game shows one picture: the CPU is the figure then).
--effect names a TV effect (display.tvEffect: scanlineSoft, scanline, ntsc, pal, crt, crtFlat),
written to preferences.json before the start; LP_NUM_THREADS in the environment holds llvmpipe
to that many threads, as on a computer with that many cores and no GPU.

Starts the program with the flicker ROM on a fresh user-data folder, waits until the picture
changes, lets pixel_watch read the middle of the picture for N seconds, closes the program and
prints the watcher's counts beside the program's frame counters.
"""
import argparse
import json
import os
import shutil
import subprocess
import tempfile
import time

from program_startup import stop  # closes the window, then ends the program


def window_of(pid):
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "^Velbra$"],
                         capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def geometry(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["WIDTH"]), int(values["HEIGHT"])


def thread_times(pid):
    """CPU seconds per thread name (llvmpipe's workers counted together) of a process."""
    tick = os.sysconf("SC_CLK_TCK")
    times = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        if name.startswith("llvmpipe"):
            name = "llvmpipe"
        elif tid == str(pid):
            name = "main (UI)"
        times[name] = times.get(name, 0) + (int(fields[11]) + int(fields[12])) / tick
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("rom")
    parser.add_argument("watcher")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--effect", default="off")
    parser.add_argument("--state", choices=["window", "fullscreen", "paused"], default="window")
    args = parser.parse_args()

    home = tempfile.mkdtemp(prefix="velbra-pacing-")
    diagnostics = os.path.join(home, "frames.json")
    env = dict(os.environ, HOME=os.path.join(home, "home"), XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), LIBGL_ALWAYS_SOFTWARE="1", SDL_VIDEODRIVER="x11",
               VELBRA_WIN_DIAGNOSTICS=diagnostics)
    for d in ("home", "data", "config"):
        os.makedirs(os.path.join(home, d))
    if args.effect != "off":
        config = os.path.join(home, "data", "Velbra", "config")
        os.makedirs(config)
        with open(os.path.join(config, "preferences.json"), "w") as f:
            json.dump({"version": 1, "values": {"display.tvEffect": args.effect}}, f)
    proc = subprocess.Popen([args.program, args.rom], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = None
    try:
        deadline = time.monotonic() + 60
        while not window and time.monotonic() < deadline:
            window = window_of(proc.pid)
            time.sleep(0.05)
        if not window:
            raise SystemExit("no window")
        # Two seconds for the game to start and the start-up work to settle.
        time.sleep(2)
        if args.state == "fullscreen":
            subprocess.run(["wmctrl", "-i", "-r", window, "-b", "add,fullscreen"], check=True)
            time.sleep(1)
        elif args.state == "paused":
            # The default chord of 暂停或继续.
            subprocess.run(["xdotool", "windowactivate", "--sync", window, "key", "ctrl+F8"], check=True)
            time.sleep(1)
        width, height = geometry(window)
        x, y = width // 2, height // 2
        before, t0 = thread_times(proc.pid), time.monotonic()
        out = subprocess.run([args.watcher, window, str(x), str(y), str(args.seconds)],
                             capture_output=True, text=True, check=True).stdout
        after, took = thread_times(proc.pid), time.monotonic() - t0
        with open("/proc/loadavg") as f:
            load = " ".join(f.read().split()[:3])
        print(f"{args.state} {width}x{height}, pixel ({x}, {y}), effect {args.effect}, "
              f"LP_NUM_THREADS={os.environ.get('LP_NUM_THREADS', '(all cores)')}, load {load}")
        print(out, end="")
        used = {k: (v - before.get(k, 0)) / took * 100 for k, v in after.items()}
        print(f"program CPU {sum(used.values()):.0f} % of a core: "
              + ", ".join(f"{k} {v:.0f} %" for k, v in sorted(used.items(), key=lambda kv: -kv[1]) if v >= 0.5))
    finally:
        stop(proc, window)
    try:
        with open(diagnostics) as f:
            counts = json.load(f)
        print("program:", json.dumps(counts))
    except (OSError, ValueError):
        print("program: no frame diagnostics")
    shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
