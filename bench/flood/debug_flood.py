#!/usr/bin/python3
"""A client with the token against a flood of connections that never prove it, on a real
velbra-core's debug port: WebSocket hello + runtime.status and MCP ping, tried while
THREADS local threads hold unfinished heads, idle TCP connections, upgrades without a hello,
or churn. Prints one line per mode and thread count.

usage: debug_flood.py CORE_PROGRAM [THREADS...]   (default 40 200 500)
  VELBRA_FLOOD_MODES  modes to run (default "head upgrade idle churn")
  VELBRA_FLOOD_SECONDS  flood length per run (default 20)
"""
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_core(program):
    folder = tempfile.mkdtemp(prefix="velbra-flood-")
    endpoint = os.path.join(folder, "run", "debug-endpoint.json")
    core = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, text=True)
    port = free_port()
    for message in ({"userDataPath": folder, "appVersion": "1.0.0"},
                    {"jsonrpc": "2.0", "id": 1, "method": "preferences.set",
                     "params": {"id": "debug.port", "value": port}},
                    {"jsonrpc": "2.0", "id": 2, "method": "preferences.set",
                     "params": {"id": "debug.enabled", "value": True}}):
        core.stdin.write(json.dumps(message) + "\n")
    core.stdin.flush()
    deadline = time.time() + 30
    while time.time() < deadline:
        try:
            with open(endpoint) as f:
                info = json.load(f)
            return core, info["port"], info["token"]
        except (OSError, ValueError, KeyError):
            time.sleep(0.05)
    core.kill()
    raise SystemExit("the debug server did not start")


def main():
    program = sys.argv[1]
    counts = [int(a) for a in sys.argv[2:]] or [40, 200, 500]
    modes = os.environ.get("VELBRA_FLOOD_MODES", "head upgrade idle churn").split()
    seconds = os.environ.get("VELBRA_FLOOD_SECONDS", "20")
    print("load average before: %.2f %.2f %.2f" % os.getloadavg(), flush=True)
    for threads in counts:
        for mode in modes:
            core, port, token = start_core(program)
            try:
                out = subprocess.run([sys.executable, os.path.join(here, "slot_flood.py"), str(port),
                                      token, mode, str(threads), seconds, "20"],
                                     capture_output=True, text=True, timeout=300).stdout
            except subprocess.TimeoutExpired as expired:
                out = (expired.stdout or b"").decode(errors="replace") + " (no end within 300 s)"
            finally:
                core.stdin.close()
                try:
                    core.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    core.kill()
            during = re.search(r"during .*", out)
            after = re.search(r"after .*", out)
            print("%3d threads %-7s %s | %s | load %.2f" % (
                threads, mode, during.group(0) if during else out.strip()[-200:],
                after.group(0) if after else "", os.getloadavg()[0]), flush=True)


if __name__ == "__main__":
    main()
