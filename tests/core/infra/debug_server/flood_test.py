#!/usr/bin/python3
"""A client with the token against a crowd that never proves it, on a real velbra-core's debug
port: a few hundred connections held open (idle, an unfinished head, an upgrade without a hello)
and churned (a partial head, then closed), each opened again as soon as the server closes it.
Every WebSocket hello with runtime.status and every MCP ping of the client with the token must
be answered while the crowd stands.

usage: flood_test.py CORE_PROGRAM
"""
import base64
import json
import os
import selectors
import socket
import struct
import subprocess
import sys
import tempfile
import shutil
import threading
import time

CROWD = {"idle": 120, "head": 120, "upgrade": 60, "churn": 20}
TRIES = 10
FAILURES = []


def check(condition, what, detail=""):
    print(("ok   " if condition else "FAIL ") + what + ("" if condition else ": " + str(detail)))
    if not condition:
        FAILURES.append(what)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def upgrade_head(port):
    key = base64.b64encode(os.urandom(16)).decode()
    return ("GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (port, key)).encode()


def frame(payload):
    mask = os.urandom(4)
    n = len(payload)
    head = bytes([0x81, 0x80 | n]) if n < 126 else bytes([0x81, 0x80 | 126]) + struct.pack("!H", n)
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


class Crowd:
    """All the hostile connections on one selector thread."""

    def __init__(self, port):
        self.port = port
        self.stop = False
        self.opened = 0
        self.selector = selectors.DefaultSelector()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def open(self, mode):
        s = socket.socket()
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", self.port))
        except BlockingIOError:
            pass
        except OSError:
            s.close()
            return
        self.opened += 1
        self.selector.register(s, selectors.EVENT_WRITE, [mode, False])

    def run(self):
        for mode, count in CROWD.items():
            for _ in range(count):
                self.open(mode)
        while not self.stop:
            for key, events in self.selector.select(0.1):
                s, (mode, connected) = key.fileobj, key.data
                if not connected:
                    key.data[1] = True
                    try:
                        if mode == "head":
                            s.send(b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % self.port)
                        elif mode == "upgrade":
                            s.send(upgrade_head(self.port))
                        elif mode == "churn":
                            s.send(b"GET / HTTP/1.1\r\n")
                            raise OSError("churn")
                        self.selector.modify(s, selectors.EVENT_READ, key.data)
                        continue
                    except OSError:
                        pass
                else:
                    try:
                        if s.recv(4096):
                            continue
                    except BlockingIOError:
                        continue
                    except OSError:
                        pass
                # Closed by either side: the same kind comes back at once.
                self.selector.unregister(s)
                s.close()
                self.open(mode)
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()


def legit_ws(port, token):
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    try:
        s.sendall(upgrade_head(port))
        head = b""
        while b"\r\n\r\n" not in head:
            d = s.recv(4096)
            if not d:
                return "closed in the head"
            head += d
        if b" 101 " not in head.split(b"\r\n")[0]:
            return head[:40]
        data = head.split(b"\r\n\r\n", 1)[1]
        s.sendall(frame(json.dumps({"jsonrpc": "2.0", "id": 1, "method": "debug.hello",
                                    "params": {"client": "legit", "token": token}}).encode()))
        s.sendall(frame(json.dumps({"jsonrpc": "2.0", "id": 2, "method": "runtime.status",
                                    "params": {}}).encode()))
        while b'"id":2' not in data:
            d = s.recv(65536)
            if not d:
                return "closed: %r" % data[:60]
            data += d
        return None if b'"result"' in data and b'"error"' not in data else data[:80]
    finally:
        s.close()


def legit_mcp(port, token):
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    try:
        body = b'{"jsonrpc":"2.0","id":1,"method":"ping"}'
        s.sendall(("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAuthorization: Bearer %s\r\n"
                   "Content-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
                   "Content-Length: %d\r\nConnection: close\r\n\r\n" % (port, token, len(body))).encode() + body)
        data = b""
        while b'"result"' not in data:
            d = s.recv(65536)
            if not d:
                break
            data += d
        return None if data.startswith(b"HTTP/1.1 200") and b'"result"' in data else data[:80]
    finally:
        s.close()


def main():
    program = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="velbra-flood-")
    endpoint = os.path.join(folder, "run", "debug-endpoint.json")
    port = free_port()
    core = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
    crowd = None
    try:
        core.stdin.write(json.dumps({"userDataPath": folder, "appVersion": "1.2.3", "debugPort": port}) + "\n")
        core.stdin.flush()
        deadline = time.time() + 60
        while not os.path.exists(endpoint) and time.time() < deadline:
            time.sleep(0.05)
        with open(endpoint) as f:
            token = json.load(f)["token"]
        crowd = Crowd(port)
        crowd.thread.start()
        # The crowd stands once the server has closed some of it and it came back.
        deadline = time.time() + 30
        while crowd.opened < sum(CROWD.values()) + 50 and time.time() < deadline:
            time.sleep(0.05)
        check(crowd.opened >= sum(CROWD.values()) + 50, "the crowd is reconnecting", crowd.opened)
        for name, attempt in (("websocket", legit_ws), ("mcp", legit_mcp)):
            failures = []
            for _ in range(TRIES):
                try:
                    outcome = attempt(port, token)
                except OSError as error:
                    outcome = str(error)
                if outcome is not None:
                    failures.append(outcome)
            check(not failures, "%s: %d of %d answered through the crowd" % (name, TRIES - len(failures), TRIES),
                  failures[:3])
        opened_before = crowd.opened
        time.sleep(0.5)
        check(crowd.opened > opened_before, "the crowd was still reconnecting", crowd.opened - opened_before)
    finally:
        if crowd:
            crowd.stop = True
            crowd.thread.join(10)
        core.stdin.close()
        try:
            code = core.wait(timeout=60)
            check(code == 0, "velbra-core ends cleanly", code)
        except subprocess.TimeoutExpired:
            core.kill()
            check(False, "velbra-core ends in time")
        shutil.rmtree(folder, ignore_errors=True)
    print("%d failed" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
