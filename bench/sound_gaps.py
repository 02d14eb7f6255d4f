#!/usr/bin/env python3
"""The program's sound as a player meets it, per buffer preset (bench/sound_gaps.sh runs it).

  sound_gaps.py PROGRAM TONE.nes KEYBEEP.nes [--seconds N] [--taps N] [--load 0|1|2] [PRESET...]

For each preset ("low", "standard", "stable", written to preferences.json as sound.buffer) the
program starts on a fresh user-data folder, twice:

- Latency: with the key-beep ROM (pulse 1 sounds while pad button A, the X key, is held), the X
  key is pressed through XTest --taps times at irregular moments; the time from each press to
  the first sample of the tone in the null sink's monitor is measured: the time parec hands over
  the chunk that holds it (parec asks for 5 ms fragments; the null sink renders ahead in blocks,
  so a sample's nominal play time is not what a listener on the monitor meets).
- Settling (--what settle or all): with the debug server on, the preset is changed through
  preferences.set from each of the two others while the X key is tapped every 0.2 s; printed
  are the medians of the key-to-sound times in each second after the change, and the first keys.
- Holes: with the tone ROM (a steady 440 Hz square), N seconds are recorded while, with --load 1,
  busy loops pinned one to a core keep half the cores occupied (--load 2: the loops in a session
  of their own, as another program's). A hole is counted twice over: as a run of 16 or more zero
  samples, and as a fade, a stretch where the tone's envelope (the peak of 2.5 ms, taken every
  1/6 ms) falls below half its median: the program fades out when its queue runs dry, so a hole
  need not reach zero. The program's own count (its output.underrun log entries) is printed beside them;
  it logs at most every 10 s, so recording goes on for a tail of 11 s after the N seconds and
  the tail's holes are given apart: the program's count lies between the two.

Where each hole arose is printed beside the counts: the program counts its queue running dry
and the server's holes it tells from its device's clock; the sound server (run with
VELBRA_SOUND_SERVER_LOG=debug, as sound_gaps.sh does) logs each time it found the program's
stream empty ("underrun of"), whichever side was late; the monitor's recorder losing sound
would show as less sound delivered than time passed. The server's threads' scheduling is
printed once: a user's server runs its sink's thread real-time (through rtkit) and its main
thread, which passes every request and every piece of sound between stream and sink, at
nice -11 in the ordinary class. The bench's server (program_session.sh, in a session of its own)
is given the same: PulseAudio's defaults ask for both (high-priority, realtime-scheduling), which
rtkit grants a desktop user and the system grants root directly; nothing beyond them.

The program's holes are checked one by one: its log lists each hole's start on CLOCK_MONOTONIC,
the recorder notes when each chunk arrived, and the program's holes in the recorded stretch are
matched by time with the monitor's (each zero run, each fade, those starting within 150 ms of the
last as one); those left on either side are printed. Beside each fade: the steal of the bench's
cores (the virtual machine's host taking them) in the 150 ms before it.
"""
import argparse
import array
import bisect
import ctypes
import json
import os
import random
import shutil
import signal
import socket
import statistics
import subprocess
import tempfile
import threading
import time

from program_startup import stop  # closes the window, then ends the program

RATE = 48000


def window_of(pid):
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "^Velbra$"],
                         capture_output=True, text=True).stdout.split()
    return out[0] if out else None


class Recorder:
    """The null sink's monitor, recorded in the background with each chunk's arrival time."""

    def __init__(self):
        self.proc = subprocess.Popen(["parec", "-d", "velbra_null.monitor", "--raw", "--format=float32le",
                                      f"--rate={RATE}", "--channels=1", "--latency-msec=5"], stdout=subprocess.PIPE)
        self.data = bytearray()
        self.arrivals = []  # (monotonic time, samples received so far)
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        fd = self.proc.stdout.fileno()
        while True:
            chunk = os.read(fd, 65536)
            if not chunk:
                return
            now = time.monotonic()
            self.data += chunk
            self.arrivals.append((now, len(self.data) // 4))

    def samples(self):
        return len(self.data) // 4

    def stop(self):
        self.proc.terminate()
        self.proc.wait()
        self.thread.join(5)
        out = array.array("f")
        out.frombytes(bytes(self.data[:len(self.data) // 4 * 4]))
        return out



class XTest:
    """Key presses through the XTest extension, timed right after the X server has them."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("no X display")

    def key(self, name, down):
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1 if down else 0, 0)
        self.x11.XSync(self.display, 0)
        return time.monotonic()

    def close(self):
        self.x11.XCloseDisplay(self.display)


def zero_runs(samples, shortest=16, starts=None):
    """Lengths of the runs of zeros, and how many of them cut the tone off (a loud sample right
    before: the sound server filled a late device buffer) rather than after a fade (the
    program's own queue ran dry). Each run's first sample goes to `starts` when given."""
    runs, abrupt, length = [], 0, 0
    for i, s in enumerate(samples):
        if s == 0.0:
            length += 1
            continue
        if length >= shortest:
            runs.append(length)
            start = i - length
            if starts is not None:
                starts.append(start)
            if start > 0 and max(abs(x) for x in samples[max(0, start - 4):start]) > 0.02:
                abrupt += 1
        length = 0
    if length >= shortest:
        runs.append(length)
        if starts is not None:
            starts.append(len(samples) - length)
    return runs, abrupt


STEP = RATE // 6000  # 1/6 ms


def envelope(samples, blocks=15):
    """The peak of the 2.5 ms (a whole period of the 440 Hz tone and more) from every 1/6 ms on:
    a stretch below half of 2.5 ms shows whatever its phase against the steps."""
    peaks = [max(max(samples[i:i + STEP]), -min(samples[i:i + STEP]))
             for i in range(0, len(samples) - STEP + 1, STEP)]
    return [max(peaks[i:i + blocks]) for i in range(0, len(peaks) - blocks + 1)]


def fades(samples, depth=0.5):
    """Stretches where the tone's envelope falls below `depth` of its median, as (start s, length
    ms: how long the level was below it, less the envelope's 2.5 ms). At 0.5 a fade (the
    program counts a hole once its fade has been below half for 2.5 ms); at 0.9 also the dips of
    a queue dry for less than that, which a listener hears as a click."""
    env = envelope(samples)
    if not env:
        return []
    level = statistics.median(env)
    found, start = [], None
    for i, e in enumerate(env + [level]):
        low = e < level * depth
        if low and start is None:
            start = i
        elif not low and start is not None:
            found.append((start * STEP / RATE, (i - start) * STEP * 1000 / RATE))
            start = None
    return found


def logged_underruns(folder):
    """The holes the program wrote to its error logs (output.underrun entries) under a folder,
    and how many of them it told were the sound server's."""
    total = server = 0
    entries = []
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
                        context = entry.get("context") or {}
                        total += int(context.get("underruns", 0))
                        server += int(context.get("serverHoles", 0))
                        entries.append(context)
    return total, server, entries


def program_holes(entries):
    """The holes the program listed with their start (s of CLOCK_MONOTONIC, which
    time.monotonic reads) and whether the server made them."""
    return sorted((h["atMs"] / 1000.0, bool(h.get("server"))) for e in entries for h in e.get("holes", []))


# A hole's start as the program tells it, to its time at the monitor: the ring's are timed to
# the device call that ran dry, a server's to the 100 ms window in which it was seen, and the
# monitor hears either once the sink has played what it held before.
MATCH_EARLY, MATCH_LATE = 0.15, 0.35


# Zero runs and fades starting closer than this to the last are one hole to a listener: a
# server's silence, a fade as its buffer refills, or two dips of one held-up stretch (the
# program counts holes alike).
SAME_HOLE = 0.15


def monitor_holes(zero_starts, faded):
    """The holes the monitor shows, as their start in seconds of the recording: each zero run (a
    sound server's silence is exact zeros, however short) and each fade, those within SAME_HOLE
    of the one before merged."""
    events = sorted([start / RATE for start in zero_starts] + [at for at, _ in faded])
    holes = []
    for at in events:
        if holes and at - holes[-1][1] < SAME_HOLE:
            holes[-1][1] = at
        else:
            holes.append([at, at])
    return [first for first, _ in holes]


def agreement(holes, seen, recorder, counted):
    """The program's holes in the recorded stretch matched one to one by time with the holes the
    monitor showed (`seen`, seconds into the recording): (matched, the program's alone as
    (seconds, server's), the monitor's alone, the program's server holes)."""
    times = [t for t, _ in recorder.arrivals]
    counts = [n for _, n in recorder.arrivals]
    if not times:
        return None

    def arrival(sample):
        return times[min(bisect.bisect_left(counts, sample + 1), len(times) - 1)]

    first, last = arrival(0), arrival(counted - 1)
    # The stretch in the program's time: what it sent before the recording began reached the
    # monitor MATCH_EARLY..MATCH_LATE later.
    inside = [(t, server) for t, server in holes if first - MATCH_EARLY <= t <= last - MATCH_EARLY]
    seen_times = [arrival(int(at * RATE)) for at in seen]
    used = [False] * len(seen_times)
    alone = []
    for t, server in inside:
        best = None
        for i, st in enumerate(seen_times):
            if not used[i] and t - MATCH_EARLY <= st <= t + MATCH_LATE and (
                    best is None or abs(st - t) < abs(seen_times[best] - t)):
                best = i
        if best is None:
            alone.append((t - first, server))
        else:
            used[best] = True
    unmatched = [seen[i] for i in range(len(seen)) if not used[i]]
    return len(inside) - len(alone), alone, unmatched, sum(1 for _, server in inside if server)


def server_log():
    """The sound server's log file (program_session.sh), or None."""
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    path = os.path.join(runtime, "pulse.log") if runtime else None
    return path if path and os.path.exists(path) else None


def log_size(path):
    return os.path.getsize(path) if path else 0


def server_underruns(path, start, end):
    """The times the server found a playback stream empty, logged between two offsets."""
    if not path:
        return None
    with open(path, "rb") as f:
        f.seek(start)
        text = f.read(max(0, end - start)).decode(errors="replace")
    return sum(1 for line in text.splitlines() if "underrun of '" in line)


def server_threads():
    """The sound server's threads as `ps` shows their scheduling (class, real-time priority,
    nice value, name)."""
    runtime = os.environ.get("PULSE_RUNTIME_PATH")
    try:
        with open(os.path.join(runtime, "pid")) as f:
            pid = f.read().strip()
    except (OSError, TypeError):
        return "unknown"
    out = subprocess.run(["ps", "-L", "-o", "cls=,rtprio=,ni=,comm=", "-p", pid], capture_output=True,
                         text=True).stdout
    return "; ".join(" ".join(line.split()) for line in out.splitlines() if line.strip()) or "unknown"


def thread_turns(pid):
    """Each thread of a process as {tid: (name, nice, ns run, ns waited on a run queue, turns)}
    so far, from /proc (schedstat)."""
    found = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                nice = int(f.read().rsplit(")", 1)[1].split()[16])
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                run, waited, turns = (int(x) for x in f.read().split()[:3])
        except (OSError, ValueError, IndexError):
            continue
        found[tid] = (name, nice, run, waited, turns)
    return found


def waits_between(before, after, label):
    """The mean wait on a run queue per turn of each thread that ran between two snapshots,
    the busiest first: how long a woken thread waited for a core."""
    rows = []
    for tid, (name, nice, run, waited, turns) in after.items():
        if tid not in before:
            continue
        _, _, run0, waited0, turns0 = before[tid]
        if turns - turns0 <= 0:
            continue
        rows.append((run - run0, f"{label} {name} (nice {nice}) {(waited - waited0) / (turns - turns0) / 1e6:.2f} ms"))
    return [text for _, text in sorted(rows, reverse=True)]


class ThreadWatch:
    """One thread's state every 5 ms in the background (/proc: state, kernel wait channel, time
    run and time waited for a core), so that a fade can be matched with what the thread was
    doing while the queue ran dry: held up waiting for a core, or blocked."""

    def __init__(self, pid, tid):
        self.base = f"/proc/{pid}/task/{tid}"
        self.points = []  # (monotonic time, state, wait channel, ns run, ns waited)
        self.stopping = False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.stopping:
            try:
                with open(self.base + "/stat") as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
                with open(self.base + "/wchan") as f:
                    channel = f.read().strip()
                if state == "D":
                    # Blocked in the kernel: what led there (the kernel's stack, read by root).
                    try:
                        with open(self.base + "/stack") as f:
                            frames = [line.split()[-1].split("+")[0] for line in f if line.strip()]
                        channel = "<".join(frames[:12]) or channel
                    except OSError:
                        pass
                elif state == "S":
                    # Asleep in a call: its number and first two arguments tell a timed wait of a
                    # condition (futex op 137, the pacing) from a lock's (128) and name the word.
                    try:
                        with open(self.base + "/syscall") as f:
                            call = f.read().split()
                        if len(call) > 2:
                            channel += f"({call[0]} {call[1]} {int(call[2], 16) & 0xff})"
                    except (OSError, ValueError):
                        pass
                with open(self.base + "/schedstat") as f:
                    run, waited = (int(x) for x in f.read().split()[:2])
            except (OSError, ValueError):
                return
            self.points.append((time.monotonic(), state, channel, run, waited))
            time.sleep(0.005)

    def stop(self):
        self.stopping = True
        self.thread.join(5)

    def stall_before(self, at, span=0.6):
        """The longest stretch in the `span` s before `at` in which the thread did not run: its
        length, how much of it the thread waited for a core, and the states and wait channels
        seen."""
        inside = [p for p in self.points if at - span <= p[0] <= at]
        best = (0.0, 0.0, set())
        i = 0
        while i < len(inside):
            j = i
            while j + 1 < len(inside) and inside[j + 1][3] == inside[i][3]:
                j += 1
            # Unchanged run time from i to j: the thread was off a core from just after i-1.
            start = inside[i - 1][0] if i > 0 else inside[i][0]
            length = inside[j + 1][0] - start if j + 1 < len(inside) else inside[j][0] - start
            if length > best[0]:
                end = inside[j + 1] if j + 1 < len(inside) else inside[j]
                seen = {f"{p[1]}:{p[2] or '-'}" for p in inside[i:j + 1]}
                best = (length, (end[4] - inside[i][4]) / 1e9, seen)
            i = j + 1
        return best


class StealWatch:
    """The time the virtual machine's host took the recording's cores from it (steal in
    /proc/stat, in 10 ms ticks), sampled every 10 ms: a thread on a stolen core is held without
    waiting for a core as the guest sees it."""

    def __init__(self, cores):
        self.cores = {f"cpu{c}" for c in cores}
        self.points = []  # (monotonic time, {core: steal ticks})
        self.stopping = False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.stopping:
            stolen = {}
            with open("/proc/stat") as f:
                for text in f:
                    fields = text.split()
                    if fields and fields[0] in self.cores and len(fields) > 8:
                        stolen[fields[0]] = int(fields[8])
            self.points.append((time.monotonic(), stolen))
            time.sleep(0.01)

    def stop(self):
        self.stopping = True
        self.thread.join(5)

    def stolen_ms(self, start, end):
        """Per core, the ms stolen between two times (to the samples' 10 ms)."""
        inside = [p for p in self.points if start <= p[0] <= end]
        if len(inside) < 2:
            return {}
        a, b = inside[0][1], inside[-1][1]
        return {core: (b[core] - a[core]) * 10 for core in sorted(b) if core in a and b[core] > a[core]}


def simulation_thread(pid):
    """The program's simulation thread: of the threads at nice -10 (a thread it starts inherits
    its nice value), the one that has run the most turns."""
    found = [(turns, tid) for tid, (name, nice, run, waited, turns) in thread_turns(pid).items() if nice == -10]
    return max(found)[1] if found else None


def server_pid():
    try:
        with open(os.path.join(os.environ["PULSE_RUNTIME_PATH"], "pid")) as f:
            return int(f.read().strip())
    except (OSError, KeyError, ValueError):
        return None


def core_times(cores):
    """(busy, total) clock ticks of the given cores so far, from /proc/stat."""
    busy = total = 0
    with open("/proc/stat") as f:
        for line in f:
            name, *fields = line.split()
            if not name.startswith("cpu") or name == "cpu" or int(name[3:]) not in cores:
                continue
            ticks = [int(x) for x in fields[:8]]
            total += sum(ticks)
            busy += sum(ticks) - ticks[3] - ticks[4]  # all but idle and I/O wait
    return busy, total


def loud(samples, threshold=0.01):
    return sum(abs(s) for s in samples) / max(len(samples), 1) > threshold


class Session:
    """The program on a fresh user-data folder with a preset and a ROM."""

    def __init__(self, program, rom, preset, debug_port=None):
        self.home = tempfile.mkdtemp(prefix="velbra-sound-")
        self.data = os.path.join(self.home, "data", "Velbra")
        config = os.path.join(self.data, "config")
        os.makedirs(config)
        for d in ("home", "config"):
            os.makedirs(os.path.join(self.home, d))
        values = {"sound.buffer": preset}
        if debug_port:
            values.update({"debug.enabled": True, "debug.port": debug_port})
        with open(os.path.join(config, "preferences.json"), "w") as f:
            json.dump({"version": 1, "values": values}, f)
        env = dict(os.environ, HOME=os.path.join(self.home, "home"), XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"), LIBGL_ALWAYS_SOFTWARE="1",
                   SDL_VIDEODRIVER="x11")
        self.proc = subprocess.Popen([program, rom], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not self.window:
            self.window = window_of(self.proc.pid)
            time.sleep(0.05)
        if not self.window:
            raise SystemExit("no window")

    def close(self):
        stop(self.proc, self.window)
        logged = logged_underruns(os.path.join(self.home, "data"))
        shutil.rmtree(self.home, ignore_errors=True)
        return logged


def measure_latency(args, preset):
    session = Session(args.program, args.keybeep, preset)
    keys = XTest()
    latencies = []
    try:
        subprocess.run(["xdotool", "windowactivate", "--sync", session.window], capture_output=True)
        # The game runs and the output plays once the monitor carries its silence for a while.
        time.sleep(2)
        recorder = Recorder()
        time.sleep(0.5)
        presses = []
        for _ in range(args.taps):
            presses.append(keys.key("x", True))
            time.sleep(0.12)
            keys.key("x", False)
            time.sleep(0.2 + random.random() * 0.1)  # lands anywhere in a frame
        time.sleep(0.4)
        samples = recorder.stop()
        times = [t for t, _ in recorder.arrivals]
        counts = [n for _, n in recorder.arrivals]
        for t in presses:
            # What had come before the press cannot be its tone.
            k = bisect.bisect_left(times, t)
            first = counts[k - 1] if k > 0 else 0
            for i in range(first, min(len(samples), first + RATE)):
                if abs(samples[i]) > 0.02:
                    latencies.append((times[bisect.bisect_right(counts, i)] - t) * 1000)
                    break
    finally:
        keys.close()
        session.close()
    if not latencies:
        return f"{preset}: no tone heard after {args.taps} key presses"
    latencies.sort()
    return (f"{preset}: key to sound {statistics.median(latencies):.1f} ms median, "
            f"{latencies[0]:.1f}-{latencies[-1]:.1f} ms over {len(latencies)} of {args.taps} presses")


def busy_loops(own_session):
    """Busy loops pinned one to a core on half the cores this process may use (the larger half
    of an odd number), as other programs would keep them; the program's threads keep the rest. With own_session they run in a
    session of their own, as another program started elsewhere does: where the kernel groups
    each session's threads (autogroup), loops in the program's own session share its part of
    the computer, which no other program does."""
    cores = sorted(os.sched_getaffinity(0))
    return [subprocess.Popen(["taskset", "-c", str(c), "sh", "-c", "while :; do :; done"],
                             start_new_session=own_session)
            for c in cores[:(len(cores) + 1) // 2]]


def onsets(samples, first, quiet=240, threshold=0.02):
    """Positions from `first` on where the tone starts after at least `quiet` silent samples."""
    found, silent = [], quiet
    for i in range(first, len(samples)):
        if abs(samples[i]) > threshold:
            if silent >= quiet:
                found.append(i)
            silent = 0
        else:
            silent += 1
    return found


class DebugClient:
    """The program's debug server (JSON-RPC over WebSocket, Debian's python3-websockets)."""

    def __init__(self, session):
        import asyncio
        import websockets
        self.asyncio = asyncio
        endpoint = os.path.join(session.data, "run", "debug-endpoint.json")
        deadline = time.monotonic() + 30
        while not os.path.exists(endpoint) and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(endpoint) as f:
            info = json.load(f)
        self.loop = asyncio.new_event_loop()
        asyncio.set_event_loop(self.loop)
        self.ws = self.loop.run_until_complete(websockets.connect(info["url"]))
        self.next_id = 0
        self.call("debug.hello", {"client": "sound_gaps", "token": info["token"]})

    def call(self, method, params):
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params}

        async def go():
            await self.ws.send(json.dumps(message))
            while True:
                reply = json.loads(await self.ws.recv())
                if reply.get("id") == self.next_id:
                    return reply
        reply = self.loop.run_until_complete(go())
        if "error" in reply:
            raise SystemExit(f"{method}: {reply['error']}")
        return reply.get("result")

    def close(self):
        self.loop.run_until_complete(self.ws.close())
        self.loop.close()


def measure_settle(args, preset, start_preset):
    """Key-to-sound times key after key right after the preset changes from `start_preset` to
    `preset` through the debug server's preferences.set, as the preferences dialog sets it."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    session = Session(args.program, args.keybeep, start_preset, debug_port=port)
    keys = XTest()
    taps = []
    try:
        client = DebugClient(session)
        subprocess.run(["xdotool", "windowactivate", "--sync", session.window], capture_output=True)
        time.sleep(2.5)
        recorder = Recorder()
        time.sleep(0.5)
        changed = time.monotonic()
        client.call("preferences.set", {"id": "sound.buffer", "value": preset})
        while time.monotonic() - changed < args.settle_seconds:
            taps.append(keys.key("x", True))
            time.sleep(0.06)
            keys.key("x", False)
            time.sleep(0.14 + random.random() * 0.05)
        time.sleep(0.4)
        samples = recorder.stop()
        client.close()
    finally:
        keys.close()
        session.close()
    times = [t for t, _ in recorder.arrivals]
    counts = [n for _, n in recorder.arrivals]
    points = []
    for t in taps:
        k = bisect.bisect_left(times, t)
        first = counts[k - 1] if k > 0 else 0
        found = onsets(samples, first)
        if found:
            points.append((t - changed, (times[bisect.bisect_right(counts, found[0])] - t) * 1000))
    if len(points) < 4:
        return f"{start_preset} -> {preset}: too few tones heard ({len(points)})"
    def median_between(lo, hi):
        inside = [ms for at, ms in points if lo <= at < hi]
        return f"{statistics.median(inside):.0f}" if inside else "-"
    # Each key's time spreads by a frame and more on a loaded computer: the medians of the keys in
    # each second after the change tell a queue still settling from that spread.
    seconds = int(args.settle_seconds)
    medians = ", ".join(f"{n}-{n + 1} s: {median_between(n, n + 1)}" for n in range(seconds))
    shown = ", ".join(f"{at:.2f} s: {ms:.0f}" for at, ms in points[:4])
    return (f"{start_preset} -> {preset}: key to sound, median of the keys in each second after the change "
            f"({medians} ms); the first keys ({shown} ms)")


def measure_holes(args, preset):
    session = Session(args.program, args.tone, preset)
    busy = []
    try:
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            probe = Recorder()
            time.sleep(0.1)
            if loud(probe.stop()):
                break
        if args.load:
            busy = busy_loops(args.load == 2)
        log = server_log()
        cores = sorted(os.sched_getaffinity(0))
        ticks_start = core_times(cores)
        pulse = server_pid()
        turns_start = (thread_turns(pulse) if pulse else {}, thread_turns(session.proc.pid))
        recorder = Recorder()
        simulation = simulation_thread(session.proc.pid)
        watch = ThreadWatch(session.proc.pid, simulation) if simulation else None
        steal = StealWatch(cores)
        log_start = log_size(log)
        while recorder.samples() < args.seconds * RATE:
            time.sleep(0.1)
        counted = recorder.samples()
        log_counted = log_size(log)
        ticks_counted = core_times(cores)
        turns_counted = (thread_turns(pulse) if pulse else {}, thread_turns(session.proc.pid))
        while recorder.samples() < (args.seconds + 11) * RATE:
            time.sleep(0.1)
        log_end = log_size(log)
        samples = recorder.stop()
        if watch:
            watch.stop()
        steal.stop()
    finally:
        for b in busy:
            b.send_signal(signal.SIGKILL)
            b.wait()
        logged = session.close()
    body, tail = samples[:counted], samples[counted:]
    zero_starts = []
    runs, abrupt = zero_runs(body, starts=zero_starts)
    faded = fades(body)
    seen = monitor_holes(zero_starts, faded)
    line = (f"{preset}: {len(body) / RATE:.1f} s recorded, {len(runs)} zero runs of 16 or more samples"
            + (f" ({abrupt} cutting the tone off, shortest {sorted(set(runs))[:6]})" if runs else "")
            + f", {len(faded)} fades, {len(fades(body, 0.9))} dips below 90 %"
            + (f" (at {', '.join(f'{s:.1f} s for {ms:.0f} ms' for s, ms in faded[:6])})" if faded else ""))
    # A computer's bursts of load come and go: how the fades spread over the minutes.
    if faded:
        minutes = [0] * (int(len(body) / RATE // 60) + 1)
        for at, _ in faded:
            minutes[min(int(at // 60), len(minutes) - 1)] += 1
        line += f"; fades per minute {minutes}"
    line += (f"; the tail of {len(tail) / RATE:.0f} s: {len(zero_runs(tail)[0])} zero runs, {len(fades(tail))} fades"
             f"; the program logged {logged[0]} underruns ({logged[1]} of them the server's)"
             )
    matched = agreement(program_holes(logged[2]), seen, recorder, counted)
    if os.environ.get("VELBRA_BENCH_HOLES_DUMP"):
        # For a closer look: the program's holes and the fades, both as monitor times.
        times = [t for t, _ in recorder.arrivals]
        counts = [n for _, n in recorder.arrivals]
        with open(os.environ["VELBRA_BENCH_HOLES_DUMP"], "a") as f:
            json.dump({"preset": preset, "first": times[0] if times else None,
                       "zeroRuns": [(times[min(bisect.bisect_left(counts, z + 1), len(times) - 1)], z / RATE)
                                    for z in zero_starts],
                       "program": program_holes(logged[2]),
                       "fades": [(times[min(bisect.bisect_left(counts, int(at * RATE) + 1), len(times) - 1)], ms)
                                 for at, ms in faded]}, f)
            f.write("\n")
    if matched:
        both, alone, unmatched, server_holes = matched
        line += (f"; the monitor showed {len(seen)} holes (zero runs and fades, those within"
                 f" {SAME_HOLE * 1000:.0f} ms as one); in the recorded stretch the program counted"
                 f" {both + len(alone)} holes ({server_holes} of them the server's), {both} of them matched to"
                 " one of the monitor's"
                 + (f", {len(alone)} matched to none (at {', '.join(f'{t:.1f} s' + (' server' if srv else '') for t, srv in alone[:8])})"
                    if alone else "")
                 + (f", {len(unmatched)} of the monitor's it did not count (at {', '.join(f'{t:.1f} s' for t in unmatched[:8])})"
                    if unmatched else ""))
    found = server_underruns(log, log_start, log_counted)
    if found is not None:
        line += (f"; the server found the stream empty {found} times"
                 f" (the tail: {server_underruns(log, log_counted, log_end)})")
    # Whether "half the cores busy" held: the loops take half of these cores, and whatever else
    # the computer runs on them adds to it.
    busy, total = (b - a for a, b in zip(ticks_start, ticks_counted))
    line += f"; cores {cores[0]}-{cores[-1]} were {100 * busy / max(total, 1):.0f} % busy"
    # Who waited for a core: the server's main thread passes every request and piece of sound.
    # and of the program's, the sound device's thread and the simulation thread (nice -10).
    waits = (waits_between(turns_start[0], turns_counted[0], "server")
             + [w for w in waits_between(turns_start[1], turns_counted[1], "program")
                if " SDLAudio" in w or "(nice -10)" in w])
    if waits:
        line += "; mean wait for a core per turn: " + ", ".join(waits)
    # What the simulation thread was doing before each fade reached the monitor.
    if watch and faded:
        times = [t for t, _ in recorder.arrivals]
        counts = [n for _, n in recorder.arrivals]
        stalls = []
        for at, ms in faded[:12]:
            k = min(bisect.bisect_left(counts, int(at * RATE)), len(times) - 1)
            length, waited, seen = watch.stall_before(times[k])
            stalls.append(f"{at:.1f} s: {length * 1000:.0f} ms off a core ({waited * 1000:.0f} ms of it waiting"
                          f" for one; {', '.join(sorted(seen))})")
        line += "; the simulation thread's longest stretch without running before each fade: " + "; ".join(stalls)
    # Time the host took from these cores over the stretch, and in the 150 ms before each fade.
    if recorder.arrivals:
        times = [t for t, _ in recorder.arrivals]
        counts = [n for _, n in recorder.arrivals]
        total = sum(steal.stolen_ms(times[0], times[min(bisect.bisect_left(counts, counted), len(times) - 1)]).values())
        line += f"; the host took {total / 1000:.1f} s of these cores' time"
        if faded:
            before = []
            for at, _ in faded[:12]:
                t = times[min(bisect.bisect_left(counts, int(at * RATE) + 1), len(times) - 1)]
                taken = steal.stolen_ms(t - 0.15, t)
                before.append(f"{at:.1f} s: " + (", ".join(f"{c} {ms} ms" for c, ms in taken.items()) or "none"))
            line += "; of it in the 150 ms before each fade: " + "; ".join(before)
    # Arrivals of the first and the last chunk: sound the recorder lost would be missing here.
    if len(recorder.arrivals) > 1:
        (t0, n0), (t1, n1) = recorder.arrivals[0], recorder.arrivals[-1]
        line += f"; the monitor delivered {(n1 - n0) / RATE:.2f} s of sound in {t1 - t0:.2f} s"
    return line


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("tone")
    parser.add_argument("keybeep")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--taps", type=int, default=20)
    parser.add_argument("--load", type=int, default=1, choices=[0, 1, 2])
    parser.add_argument("--what", choices=["both", "latency", "holes", "settle", "all"], default="both")
    parser.add_argument("--settle-seconds", type=float, default=3.0)
    parser.add_argument("presets", nargs="*")
    args = parser.parse_args()
    with open("/proc/loadavg") as f:
        print("load average at start:", " ".join(f.read().split()[:3]), flush=True)
    print("sound server threads (class, real-time priority, nice, name):", server_threads(), flush=True)
    for preset in args.presets or ["low", "standard", "stable"]:
        if args.what in ("both", "latency", "all"):
            print(measure_latency(args, preset), flush=True)
        if args.what in ("settle", "all"):
            # From the preset farthest from this one in each direction there is.
            others = [p for p in ("low", "standard", "stable") if p != preset]
            for start in others:
                print(measure_settle(args, preset, start), flush=True)
        if args.what in ("both", "holes", "all"):
            print(measure_holes(args, preset), flush=True)
    with open("/proc/loadavg") as f:
        print("load average at end:", " ".join(f.read().split()[:3]), flush=True)


if __name__ == "__main__":
    main()
