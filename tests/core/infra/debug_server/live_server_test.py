#!/usr/bin/python3
"""The debug server of a real velbra-core, driven by Debian's python3-websockets and curl.

usage: live_server_test.py GROUP CORE_PROGRAM [PLUGINS_DIR TESTDATA_DIR]
  GROUP websocket: hello and token, timers, subscriptions, limits, binary frames, restart, stop
  GROUP curl:      the plain HTTP refusals as curl -i sees them

Each run starts its own core in a fresh user-data folder on a free port, found through the
endpoint file, so runs in parallel do not meet.
"""

import asyncio
import json
import os
import shutil
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time

import websockets

FAILURES = []


def check(condition, what, detail="", show=False):
    if condition:
        print("ok   " + what + (": " + str(detail) if show else ""))
    else:
        print("FAIL " + what + (": " + str(detail) if detail else ""))
        FAILURES.append(what)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Core:
    """velbra-core with the debug server switched on through the preferences."""

    def __init__(self, program, plugins=None):
        self.folder = tempfile.mkdtemp(prefix="velbra-live-")
        self.endpoint = os.path.join(self.folder, "run", "debug-endpoint.json")
        launch = {"userDataPath": self.folder, "appVersion": "1.2.3"}
        if plugins:
            launch["bundledPluginsPath"] = plugins
        self.process = subprocess.Popen(
            [program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=None if os.environ.get("VELBRA_LIVE_STDERR") else subprocess.DEVNULL,
            text=True, bufsize=1)
        self.next_id = 0
        self.replies = {}
        self.arrived = threading.Condition()
        # Standard output is always drained: the core's events are printed there too, and a full
        # pipe would stall the thread that publishes them.
        self.reader = threading.Thread(target=self.drain, daemon=True)
        self.reader.start()
        self.send(launch)
        for _ in range(3):
            port = free_port()
            self.request("preferences.set", {"id": "debug.port", "value": port})
            self.request("preferences.set", {"id": "debug.enabled", "value": True})
            if self.wait_for_endpoint(port):
                break
            self.request("preferences.set", {"id": "debug.enabled", "value": False})
        self.read_endpoint()

    def send(self, message):
        self.process.stdin.write(json.dumps(message) + "\n")
        self.process.stdin.flush()

    def drain(self):
        for line in self.process.stdout:
            try:
                message = json.loads(line)
            except ValueError:
                continue
            if isinstance(message, dict) and "id" in message:
                with self.arrived:
                    self.replies[message["id"]] = message
                    self.arrived.notify_all()

    def request(self, method, params):
        """Sends a request on standard input and waits for its reply line."""
        self.next_id += 1
        ident = "stdin-%d" % self.next_id
        self.send({"jsonrpc": "2.0", "id": ident, "method": method, "params": params})
        with self.arrived:
            if not self.arrived.wait_for(lambda: ident in self.replies, 30):
                raise RuntimeError("velbra-core did not answer " + method)
            return self.replies.pop(ident)

    def wait_for_endpoint(self, port, seconds=10):
        deadline = time.time() + seconds
        while time.time() < deadline:
            try:
                with open(self.endpoint) as f:
                    if json.load(f)["port"] == port:
                        return True
            except (OSError, ValueError, KeyError):
                pass
            time.sleep(0.05)
        return False

    def read_endpoint(self):
        with open(self.endpoint) as f:
            self.file = json.load(f)
        self.port = self.file["port"]
        self.token = self.file["token"]
        self.url = "ws://127.0.0.1:%d/" % self.port

    def stop(self):
        """Ends standard input; the driver then stops the core. Seconds until the file went."""
        began = time.time()
        self.process.stdin.close()
        while os.path.exists(self.endpoint) and time.time() - began < 10:
            time.sleep(0.01)
        spent = time.time() - began
        # The end, with the sanitizers' leak scan, came later than 30 s after the input closed on
        # a loaded two-core run: the limit only tells a hang from a slow end.
        try:
            code = self.process.wait(timeout=300)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            code = "still running 300 s after its input closed"
        # The sanitizers report leaks and faults through the exit code.
        check(code == 0, "velbra-core ends cleanly", code)
        return spent

    def remove(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def rpc(ident, method, params=None):
    return json.dumps({"jsonrpc": "2.0", "id": ident, "method": method,
                       "params": {} if params is None else params})


async def expect_close(ws, seconds=10):
    """Waits for the server's close; gives (code, reason, seconds waited)."""
    began = time.time()
    try:
        while True:
            await asyncio.wait_for(ws.recv(), seconds)
    except websockets.ConnectionClosed:
        pass
    except asyncio.TimeoutError:
        return None, None, time.time() - began
    return ws.close_code, ws.close_reason, time.time() - began


async def greeted(core, name="live", **options):
    # A connection closed without any reply is one over the limit of 32: while an earlier
    # session's thread is still ending, its place is not yet free, so that is tried again.
    deadline = time.time() + 10
    while True:
        try:
            ws = await websockets.connect(core.url, **options)
            break
        except (websockets.InvalidMessage, EOFError, ConnectionResetError):
            if time.time() > deadline:
                raise
            await asyncio.sleep(0.05)
    await ws.send(rpc(0, "debug.hello", {"client": name, "token": core.token}))
    reply = json.loads(await ws.recv())
    return ws, reply


async def hello_and_token(core):
    ws, reply = await greeted(core, "my-tool")
    result = reply.get("result", {})
    check(result.get("protocol") == 1 and isinstance(result.get("session"), int),
          "hello with the token is answered with protocol 1 and the session", reply)
    await ws.send(rpc(1, "debug.status"))
    status = json.loads(await ws.recv())
    clients = [c["client"] for c in status["result"]["connections"]]
    check("my-tool" in clients, "debug.status lists the greeted client", status)
    await ws.close()

    for params, what in (({"client": "x"}, "without a"), ({"client": "x", "token": "0" * 32}, "with a wrong")):
        async with websockets.connect(core.url) as ws:
            await ws.send(rpc(1, "debug.hello", params))
            reply = json.loads(await ws.recv())
            code, _, _ = await expect_close(ws)
            check(reply["error"]["data"]["code"] == "debug.unauthorized" and code == 4001,
                  "hello %s token is refused and closed with 4001" % what, (reply, code))


async def request_before_hello(core):
    async with websockets.connect(core.url) as ws:
        await ws.send(rpc(7, "runtime.status"))
        reply = json.loads(await ws.recv())
        code, reason, _ = await expect_close(ws)
        check(reply["id"] == 7 and reply["error"]["code"] == -32000 and
              reply["error"]["message"] == "请先调用 debug.hello 完成握手",
              "a request before hello gets -32000", reply)
        check(code == 4001 and reason == "没有先完成 debug.hello",
              "and the connection then closes with 4001", (code, reason))


async def no_hello(core):
    async with websockets.connect(core.url) as ws:
        code, reason, waited = await expect_close(ws, 10)
        check(code == 4001 and reason == "握手后没有及时完成 debug.hello" and 4.5 <= waited <= 7,
              "no hello closes with 4001 after about 5 s", (code, reason, round(waited, 2)))


async def call(ws, ident, method, params=None, events=None):
    """The reply to one request; notifications that come first go to `events`."""
    await ws.send(rpc(ident, method, params))
    while True:
        message = json.loads(await ws.recv())
        if message.get("id") == ident:
            return message
        if events is not None:
            events.append(message)


async def subscriptions(core):
    ws, _ = await greeted(core)
    other, _ = await greeted(core, "unsubscribed")
    check((await call(ws, 1, "debug.subscribe", {"events": ["runtime.*"]}))["result"] ==
          {"events": ["runtime.*"]}, "subscribe answers the whole list")
    events = []
    await call(ws, 2, "runtime.setSpeed", {"percent": 100}, events)
    reply = await call(ws, 3, "debug.subscribe", {"events": ["runtime.state_changed"]}, events)
    speed = [e for e in events if e.get("method") == "runtime.stateChanged" and
             e["params"].get("reason") == "speed"]
    check(len(speed) >= 1 and all("id" not in e for e in events),
          "subscribing runtime.* gives runtime notifications", events)
    check(reply["error"]["code"] == -32602 and reply["error"]["message"].startswith("事件名写法不对："),
          "a malformed pattern is refused", reply)
    try:
        extra = await asyncio.wait_for(other.recv(), 0.5)
        check(False, "a client without subscriptions gets no events", extra)
    except asyncio.TimeoutError:
        check(True, "a client without subscriptions gets no events")
    await ws.close()
    await other.close()


async def dropped_events(core):
    """A subscriber that reads nothing while events pour in: 1024 wait, the rest are counted."""
    raw = socket.socket()
    raw.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    raw.connect(("127.0.0.1", core.port))
    slow = await websockets.connect(core.url, sock=raw, max_queue=1, read_limit=1024,
                                    ping_interval=None)
    await slow.send(rpc(0, "debug.hello", {"client": "slow", "token": core.token}))
    await slow.recv()
    await slow.send(rpc(1, "debug.subscribe", {"events": ["runtime.stateChanged"]}))
    await slow.recv()
    # The kernel's socket buffers take a few MB first; four sources make the events quickly.
    target = int(os.environ.get("VELBRA_LIVE_EVENTS", "60000"))
    sources = 4
    per_source, batch = target // sources, 500
    total = per_source * sources

    async def pour(index):
        source, _ = await greeted(core, "source-%d" % index)
        for start in range(0, per_source, batch):
            count = min(batch, per_source - start)
            for i in range(count):
                await source.send(rpc(i, "runtime.setSpeed", {"percent": 50 + i % 50}))
            for _ in range(count):
                await source.recv()
        await source.close()

    async def keep_alive(done):
        # The server closes a connection it has heard nothing from for 90 s; on a loaded machine
        # the pour can take longer. A ping written now and then keeps it heard, and reads nothing.
        while not done.is_set():
            try:
                await asyncio.wait_for(done.wait(), 10)
            except asyncio.TimeoutError:
                await slow.ping()

    began = time.time()
    poured = asyncio.Event()
    alive = asyncio.create_task(keep_alive(poured))
    await asyncio.gather(*(pour(i) for i in range(sources)))
    poured.set()
    await alive
    print("     %d events in %.1f s" % (total, time.time() - began))
    speeds, dropped, reports = [], 0, 0
    while True:
        try:
            message = json.loads(await asyncio.wait_for(slow.recv(), 2))
        except asyncio.TimeoutError:
            break
        if message.get("method") == "debug.eventsDropped":
            reports += 1
            dropped += message["params"]["count"]
        elif message.get("method") == "runtime.stateChanged":
            speeds.append(message)
    await slow.close()
    check(reports >= 1 and len(speeds) >= 1024 and len(speeds) + dropped == total,
          "a slow subscriber keeps 1024 queued events and is told how many were dropped",
          "received %d, dropped %d in %d reports, sent %d" % (len(speeds), dropped, reports, total),
          show=True)


async def connection_limit(core):
    # The 32 are held as greeted sessions, so the server has taken each of them before the 33rd
    # comes; a raw socket that sent nothing would fall to the hello deadline if the accepts
    # were slow.
    held, replies = [], []
    for i in range(32):
        ws, reply = await greeted(core, "held-%d" % i)
        held.append(ws)
        replies.append(reply)
    check(all("result" in reply for reply in replies), "32 greeted sessions are held", replies)
    # A 33rd with the token gets no answer to its hello, only the close: the authenticated places
    # are all taken, and no client may be told it is in when it is not (hello_then_full.py).
    extra = await websockets.connect(core.url)
    await extra.send(rpc(0, "debug.hello", {"client": "extra", "token": core.token}))
    try:
        answer = await asyncio.wait_for(extra.recv(), 10)
        closed = None
    except websockets.ConnectionClosed as error:
        answer = None
        closed = (error.rcvd.code, error.rcvd.reason) if error.rcvd else None
    check(answer is None and closed == (1008, "调试连接已满，请稍后再试"),
          "the 33rd authenticated connection is closed with 1008 without a hello reply", (answer, closed))
    # One without the token waits in a pool of its own and is answered as usual.
    plain = socket.create_connection(("127.0.0.1", core.port))
    plain.settimeout(10)
    plain.sendall(("GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % core.port).encode())
    answer = plain.recv(100)
    check(answer.startswith(b"HTTP/1.1 426"), "a connection without the token is still answered", answer)
    plain.close()
    await held.pop().close()
    # Its place is free once that session's thread has ended: tried until a status comes back.
    deadline = time.time() + 10
    while True:
        accepted, reply = await greeted(core, "after-limit")
        try:
            await accepted.send(rpc(1, "debug.status"))
            status = json.loads(await asyncio.wait_for(accepted.recv(), 10))
            break
        except websockets.ConnectionClosed:
            if time.time() > deadline:
                raise
            await asyncio.sleep(0.05)
    check("result" in reply and "result" in status,
          "after one of them ended a new connection is served", status)
    await accepted.close()
    for ws in held:
        await ws.close()


async def fifty_at_once(core):
    """50 clients with the token at once, as a real client's check opens them: 32 are served and
    every other one is closed without a hello reply."""
    async def one(i):
        try:
            ws = await websockets.connect(core.url, open_timeout=30)
        except (websockets.InvalidMessage, EOFError, OSError) as error:
            return None, "connect: %s" % error
        try:
            await ws.send(rpc(0, "debug.hello", {"client": "many-%d" % i, "token": core.token}))
            reply = json.loads(await asyncio.wait_for(ws.recv(), 30))
        except websockets.ConnectionClosed as error:
            return ws, (error.rcvd.code if error.rcvd else None)
        return ws, reply
    # The places of the sessions before must be free first.
    deadline = time.time() + 30
    while core.request("debug.status", {})["result"]["connections"] and time.time() < deadline:
        await asyncio.sleep(0.05)
    results = await asyncio.gather(*(one(i) for i in range(50)))
    served = [ws for ws, outcome in results if isinstance(outcome, dict) and "result" in outcome]
    refused = [outcome for _, outcome in results if outcome == 1008]
    check(len(served) == 32 and len(refused) == 18,
          "of 50 clients with the token 32 are served and 18 closed without a reply",
          (len(served), [o for _, o in results if not (isinstance(o, dict) and "result" in o)][:4]))
    for ws, _ in results:
        if ws is not None:
            await ws.close()


async def binary_result(core, nestest):
    if not nestest or not os.path.exists(nestest):
        print("skip binary result frame: no nestest.nes")
        return
    ws, _ = await greeted(core)
    await ws.send(rpc(1, "cartridges.load", {"path": nestest}))
    load = json.loads(await ws.recv())
    await ws.send(rpc(2, "runtime.powerOn"))
    power = json.loads(await ws.recv())
    check("result" in load and "result" in power, "nestest loads and powers on", (load, power))
    await ws.send(rpc(3, "inspector.readMemory", {"space": "cpu", "address": 0xC000, "length": 256}))
    frame = await ws.recv()
    check(isinstance(frame, bytes), "a result with raw bytes comes as a binary frame", type(frame))
    if isinstance(frame, bytes):
        (length,) = struct.unpack(">I", frame[:4])
        head = json.loads(frame[4:4 + length])
        data = frame[4 + length:]
        with open(nestest, "rb") as f:
            rom = f.read()
        check(head == {"id": 3, "jsonrpc": "2.0",
                       "result": {"address": 0xC000, "length": 256, "space": "cpu"}},
              "its JSON part has the result without data", head)
        check(data == rom[16:16 + 256], "its raw part is the 256 bytes read", data[:8])
    await ws.close()


async def refused_pages(core):
    for headers, what in (({"Origin": "http://127.0.0.1:%d" % (core.port + 1)}, "an Origin of another port"),
                          ({"Origin": "http://evil.example"}, "a foreign Origin")):
        try:
            await websockets.connect(core.url, extra_headers=headers)
            check(False, "%s gets 403" % what)
        except websockets.InvalidStatusCode as error:
            check(error.status_code == 403, "%s gets 403" % what, error.status_code)
    async with websockets.connect(core.url, origin="http://127.0.0.1:%d" % core.port) as ws:
        check(ws.open, "an Origin of the server itself passes")
    raw = socket.create_connection(("127.0.0.1", core.port))
    raw.sendall(("GET / HTTP/1.1\r\nHost: rebind.example:%d\r\nUpgrade: websocket\r\n"
                 "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n" % core.port).encode())
    answer = raw.recv(200)
    raw.close()
    check(answer.startswith(b"HTTP/1.1 403"), "a rebinding Host gets 403", answer[:40])


async def restart_from_own_connection(core):
    """debug.port set over the WebSocket: the reply comes, then the server moves."""
    ws, _ = await greeted(core)
    port = free_port()
    await ws.send(rpc(1, "preferences.set", {"id": "debug.port", "value": port}))
    reply = json.loads(await ws.recv())
    code, _, _ = await expect_close(ws)
    check("result" in reply and code == 1001,
          "setting debug.port over the WebSocket answers, then closes with 1001", (reply, code))
    moved = core.wait_for_endpoint(port)
    check(moved, "the server listens on the new port")
    if moved:
        core.read_endpoint()
        ws, reply = await greeted(core)
        check("result" in reply, "and greets there")
        await ws.close()


async def websocket_group(core, nestest):
    file_mode = stat.S_IMODE(os.stat(core.endpoint).st_mode)
    check(sorted(core.file) == ["appVersion", "coreVersion", "pid", "port", "startedAt", "token", "url"],
          "the endpoint file has its keys", sorted(core.file))
    check(file_mode == 0o600, "the endpoint file is owner-only", oct(file_mode))
    check(core.file["url"] == core.url and core.file["pid"] == core.process.pid,
          "the endpoint file names this server", core.file)
    # The slow ones side by side.
    await asyncio.gather(hello_and_token(core), request_before_hello(core),
                         subscriptions(core), refused_pages(core), binary_result(core, nestest))
    await asyncio.gather(no_hello(core), dropped_events(core))
    await connection_limit(core)
    await fifty_at_once(core)
    await restart_from_own_connection(core)
    idle = [(await greeted(core, "idle-%d" % i))[0] for i in range(3)]
    spent = core.stop()
    check(not os.path.exists(core.endpoint), "the endpoint file is removed after stop")
    # Idle clients notice the stop within a poll; one that waited for the 5 s hello or close
    # time-out would show, far above what load adds to a poll.
    check(spent < 4.5, "stop waits for no idle client's time-out", "%.2f s" % spent, show=True)
    for ws in idle:
        code, _, _ = await expect_close(ws, 3)
        check(code == 1001, "an idle client is closed with 1001 on stop", code)


def curl_group(core):
    base = "http://127.0.0.1:%d" % core.port
    cases = (
        (["-H", "Host: evil.example:%d" % core.port, base + "/"], 403, "a rebinding Host"),
        (["-H", "Origin: http://localhost:%d" % (core.port + 1), base + "/"], 403, "an Origin of another port"),
        ([base + "/nope"], 404, "another path"),
        (["-X", "POST", base + "/"], 405, "a POST on /"),
        ([base + "/"], 426, "a GET without Upgrade"),
    )
    for arguments, status, what in cases:
        out = subprocess.run(["curl", "-i", "-s", "--max-time", "10"] + arguments,
                             capture_output=True).stdout.decode("utf-8", "replace")
        first = out.split("\r\n", 1)[0]
        check(first.startswith("HTTP/1.1 %d " % status), "curl -i: %s gets %d" % (what, status), first)
        if status == 426:
            check("\r\nSec-WebSocket-Version: 13\r\n" in out, "the 426 names the version", out)
    core.stop()


def main():
    group, program = sys.argv[1], sys.argv[2]
    plugins = sys.argv[3] if len(sys.argv) > 3 else None
    testdata = os.environ.get("VELBRA_TESTDATA_DIR") or (sys.argv[4] if len(sys.argv) > 4 else None)
    nestest = os.path.join(testdata, "nes", "nestest.nes") if testdata else None
    core = Core(program, plugins)
    try:
        if group == "curl":
            curl_group(core)
        else:
            asyncio.run(websocket_group(core, nestest))
    finally:
        core.remove()
    print("%d failed" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
