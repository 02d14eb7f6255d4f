#!/usr/bin/env python3
"""Zero runs in the recorded sound of a steady tone (bench/sound_gaps.sh runs it).

  sound_gaps.py PROGRAM TONE.nes [--seconds N] [--load 0|1] [PRESET...]

For each preset ("low", "standard", "stable", written to preferences.json as sound.buffer) the
program starts on a fresh user-data folder with the tone ROM; once the tone is heard on the null
sink's monitor, N seconds are recorded with parec and every run of 16 or more consecutive zero
samples is counted as a hole. With --load 1, half the cores run busy loops meanwhile.
"""
import argparse
import array
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

from program_startup import stop  # closes the window, then ends the program


def window_of(pid):
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "^Velbra$"],
                         capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def record(seconds):
    """Float samples of the null sink's monitor for the given time."""
    frames = int(48000 * seconds)
    proc = subprocess.Popen(["parec", "-d", "velbra_null.monitor", "--raw", "--format=float32le", "--rate=48000",
                             "--channels=1", "--latency-msec=20"], stdout=subprocess.PIPE)
    data = bytearray()
    try:
        while len(data) < frames * 4:
            chunk = proc.stdout.read(min(65536, frames * 4 - len(data)))
            if not chunk:
                break
            data += chunk
    finally:
        proc.terminate()
        proc.wait()
    samples = array.array("f")
    samples.frombytes(bytes(data[:len(data) // 4 * 4]))
    return samples


def zero_runs(samples, shortest=16):
    """Lengths of the runs of zeros, and how many of them cut the tone off (a loud sample right
    before: the sound server filled a late device buffer) rather than after a fade (the
    program's own queue ran dry)."""
    runs, abrupt, length = [], 0, 0
    for i, s in enumerate(samples):
        if s == 0.0:
            length += 1
            continue
        if length >= shortest:
            runs.append(length)
            start = i - length
            if start > 0 and max(abs(x) for x in samples[max(0, start - 4):start]) > 0.02:
                abrupt += 1
        length = 0
    if length >= shortest:
        runs.append(length)
    return runs, abrupt


def logged_underruns(folder):
    """The holes the program wrote to its error logs (output.underrun entries) under a folder."""
    total = 0
    for base, _, files in os.walk(folder):
        for name in files:
            if not name.endswith(".jsonl"):
                continue
            with open(os.path.join(base, name), errors="replace") as f:
                for text in f:
                    try:
                        entry = json.loads(text)
                    except ValueError:
                        continue
                    if entry.get("code") == "output.underrun":
                        total += int((entry.get("context") or {}).get("underruns", 0))
    return total


def tone_heard(seconds=0.1):
    samples = record(seconds)
    return sum(abs(s) for s in samples) / max(len(samples), 1) > 0.01


def run_preset(args, preset):
    home = tempfile.mkdtemp(prefix="velbra-sound-")
    config = os.path.join(home, "data", "Velbra", "config")
    os.makedirs(config)
    for d in ("home", "config"):
        os.makedirs(os.path.join(home, d))
    with open(os.path.join(config, "preferences.json"), "w") as f:
        json.dump({"version": 1, "values": {"sound.buffer": preset}}, f)
    env = dict(os.environ, HOME=os.path.join(home, "home"), XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), LIBGL_ALWAYS_SOFTWARE="1", SDL_VIDEODRIVER="x11")
    proc = subprocess.Popen([args.program, args.rom], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = None
    busy = []
    try:
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not (window and tone_heard()):
            window = window or window_of(proc.pid)
        if args.load:
            # Busy loops on half the cores, as other programs would keep them.
            for _ in range(max(1, (os.cpu_count() or 2) // 2)):
                busy.append(subprocess.Popen(["sh", "-c", "while :; do :; done"]))
        samples = record(args.seconds)
    finally:
        for b in busy:
            b.send_signal(signal.SIGKILL)
            b.wait()
        stop(proc, window)
    runs, abrupt = zero_runs(samples)
    line = (f"{preset}: {len(samples) / 48000:.1f} s recorded, {len(runs)} zero runs of 16 or more samples"
            + (f" ({abrupt} cutting the tone off, shortest {sorted(set(runs))[:6]})" if runs else ""))
    logged = logged_underruns(os.path.join(home, "data"))
    line += f"; the program logged {logged} underruns"
    print(line, flush=True)
    shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("rom")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--load", type=int, default=1)
    parser.add_argument("presets", nargs="*")
    args = parser.parse_args()
    for preset in args.presets or ["low", "standard", "stable"]:
        run_preset(args, preset)


if __name__ == "__main__":
    main()
