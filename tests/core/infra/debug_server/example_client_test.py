#!/usr/bin/python3
"""The example client of examples/ against a real velbra-core, as the README and the help tell a
script author to connect: the endpoint file's token over WebSocket and MCP, and what a client
without it meets (debug.unauthorized and close 4001, HTTP 401).

usage: example_client_test.py CORE_PROGRAM EXAMPLE_CLIENT
"""
import asyncio
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

import websockets

FAILURES = []


def check(condition, what, detail=""):
    print(("ok   " if condition else "FAIL ") + what + ("" if condition else ": " + str(detail)))
    if not condition:
        FAILURES.append(what)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


async def tokenless_hello(url):
    async with websockets.connect(url) as ws:
        await ws.send(json.dumps({"jsonrpc": "2.0", "id": 1, "method": "debug.hello",
                                  "params": {"client": "no-token"}}))
        reply = json.loads(await ws.recv())
        try:
            await asyncio.wait_for(ws.recv(), 10)
        except websockets.ConnectionClosed:
            pass
        return reply, ws.close_code


def main():
    program, example = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="velbra-example-")
    endpoint = os.path.join(folder, "run", "debug-endpoint.json")
    core = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
    try:
        port = free_port()
        core.stdin.write(json.dumps({"userDataPath": folder, "appVersion": "1.2.3",
                                     "debugPort": port}) + "\n")
        core.stdin.flush()
        deadline = time.time() + 60
        while not os.path.exists(endpoint) and time.time() < deadline:
            time.sleep(0.05)
        check(os.path.exists(endpoint), "the endpoint file is written", endpoint)
        run = subprocess.run([sys.executable, example, folder], capture_output=True, text=True,
                             timeout=120)
        lines = run.stdout.splitlines()
        check(run.returncode == 0, "the example client ends well", run.stderr[-2000:])
        check(any(l.startswith("websocket: session ") and "runtime.status {" in l for l in lines),
              "it says hello with the token and gets runtime.status", run.stdout)
        check(any(l.startswith("mcp: ") and "emu_" in l for l in lines),
              "it lists the MCP tools with the Bearer header", run.stdout)
        reply, code = asyncio.run(tokenless_hello("ws://127.0.0.1:%d/" % port))
        check(reply.get("error", {}).get("data", {}).get("code") == "debug.unauthorized" and code == 4001,
              "a hello without the token gets debug.unauthorized and close 4001", (reply, code))
        try:
            urllib.request.urlopen(urllib.request.Request(
                "http://127.0.0.1:%d/mcp" % port, data=b'{"jsonrpc":"2.0","id":1,"method":"ping"}',
                headers={"Content-Type": "application/json"}), timeout=30)
            status = 200
        except urllib.error.HTTPError as error:
            status = error.code
        check(status == 401, "an MCP request without the header gets 401", status)
    finally:
        core.stdin.close()
        try:
            core.wait(timeout=30)
        except subprocess.TimeoutExpired:
            core.kill()
        shutil.rmtree(folder, ignore_errors=True)
    print("%d failed" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
