#!/usr/bin/env python3
"""Drives a real core (velbra-core) through its methods and holds every answer against the
OpenRPC document: each result must match its method's result schema, each error code must be in
the method's error list, and each event must be described and match its payload schema.

usage: check_live.py DOCUMENT VELBRA_CORE BUNDLED_PLUGINS NESTEST_ROM
(with VELBRA_TESTDATA_DIR set, the ROM is looked for in its nes/ folder instead)
The cartridge part needs nestest (the shared test data); without it that part is skipped and
counted, unless VELBRA_REQUIRE_TESTDATA=1 makes it a failure.
"""

import asyncio
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import warnings

import jsonschema
import websockets

warnings.filterwarnings("ignore", category=DeprecationWarning)

# What a method answers while the service behind it is still a stand-in.
PLACEHOLDER_CODES = {"media.unsupported"}


class Checker:
    def __init__(self, document):
        self.document = document
        self.methods = {m["name"]: m for m in document["methods"]}
        self.events = {e["name"]: e for e in document.get("x-events", [])}
        self.failures = []
        self.checked = 0
        self.seen_events = set()
        self.placeholders = set()

    def validator(self, schema):
        # The schema sits beside the document's components so its $refs resolve.
        root = {"components": self.document["components"], **schema}
        return jsonschema.Draft7Validator(root)

    def check(self, schema, value, where):
        self.checked += 1
        for error in self.validator(schema).iter_errors(value):
            path = "/".join(str(p) for p in error.absolute_path)
            self.failures.append(f"{where}: at /{path}: {error.message[:240]}")

    def result(self, method, result):
        self.check(self.methods[method]["result"]["schema"], result, f"{method} result")

    def error(self, method, code):
        if code in PLACEHOLDER_CODES:
            # A device whose service has not landed yet: counted and printed, never passed as checked.
            self.placeholders.add(method)
            return
        # core.invalidParams is every method's answer to bad params, stated once for the document.
        listed = {e["message"] for e in self.methods[method].get("errors", [])} | {"core.invalidParams"}
        self.checked += 1
        if code not in listed:
            self.failures.append(f"{method} failed with {code}, which its error list lacks")

    def event(self, name, payload):
        self.seen_events.add(name)
        if name not in self.events:
            self.failures.append(f"event {name} is not described")
            return
        self.check(self.events[name]["data"], payload, f"event {name}")


class Core:
    def __init__(self, program, launch, checker):
        self.checker = checker
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, encoding="utf-8")
        self.serial = 0
        self.process.stdin.write(json.dumps(launch) + "\n")
        self.process.stdin.flush()
        while True:
            message = self.read()
            if "requests" in message or "error" in message:
                break

    def read(self):
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError("velbra-core ended early")
        message = json.loads(line)
        if "method" in message and "id" not in message:
            self.checker.event(message["method"], message.get("params"))
        return message

    # The result, or None after a failure (whose code must be listed).
    def call(self, method, params=None, expect_ok=True):
        self.serial += 1
        request = {"jsonrpc": "2.0", "id": self.serial, "method": method, "params": params or {}}
        self.process.stdin.write(json.dumps(request) + "\n")
        self.process.stdin.flush()
        while True:
            message = self.read()
            if message.get("id") == self.serial:
                break
        if "error" in message:
            code = message["error"].get("data", {}).get("code", "?")
            self.checker.error(method, code)
            if expect_ok and code not in PLACEHOLDER_CODES:
                self.checker.failures.append(f"{method} {json.dumps(params)} failed: {code} "
                                             f"{message['error'].get('message')}")
            return None
        self.checker.result(method, message["result"])
        return message["result"]

    def wait_for_endpoint(self, path, port, seconds=10):
        deadline = time.time() + seconds
        while time.time() < deadline:
            try:
                with open(path, encoding="utf-8") as handle:
                    endpoint = json.load(handle)
                if endpoint.get("port") == port:
                    return endpoint
            except (OSError, ValueError):
                pass
            time.sleep(0.05)
        return None

    def stop(self):
        self.process.stdin.close()
        while self.process.stdout.readline():
            pass
        self.process.wait(timeout=60)


def without_cartridge(core, home):
    for method in ("system.version", "runtime.status", "debug.status", "preferences.list", "mappers.list",
                   "machines.list", "input.getBindings", "input.getFamilyKeyboard", "input.releaseAll",
                   "media.floppyStatus", "media.printerStatus", "media.tapeStatus", "media.tapeTimeline",
                   "output.setVolume"):
        core.call(method)
    core.call("preferences.set", {"id": "debug.port", "value": 6000})
    core.call("preferences.reset", {"id": "debug.port"})
    core.call("input.setFamilyKeyboard", {"connected": True})
    core.call("input.setFamilyKeyboard", {"connected": False})
    slots = core.call("input.getBindings")
    if slots:
        core.call("input.setBindings", {"slots": slots["slots"]})
    core.call("input.resetBindings")
    core.call("input.key", {"code": "KeyA", "down": False})
    core.call("input.mouse", {"kind": "move", "dx": 1, "dy": 1})
    core.call("input.gamepad", {"index": 0, "connected": False})
    core.call("output.setAudioMode", {"mode": "fast"})
    core.call("output.setVolume", {"volume": 50, "muted": False})
    core.call("devices.getAttachments")
    for kind in ("audioInput", "audioOutput"):
        core.call("devices.list", {"kind": kind}, expect_ok=False)
    core.call("devices.setAttachment", {"tape": {"source": "virtual"}})
    core.call("devices.setAttachment", {"tape": {"source": "physical", "input": {"id": "none", "name": "x"}}},
              expect_ok=False)
    core.call("devices.setAttachment", {"tape": {"source": "virtual"}})
    core.call("media.printerFlush", expect_ok=False)
    core.call("media.printerSetModel", {"model": "pins9"})
    core.call("media.printerSetPaper", {"paper": "wide"})
    core.call("runtime.setSpeed", {"percent": 150})
    core.call("runtime.setSpeed", {"max": True})
    core.call("runtime.setColorSwitch", {"on": True})
    core.call("runtime.setFrameEvents", {"frames": 0})
    plugins = core.call("mappers.list") or {"plugins": []}
    if plugins["plugins"]:
        first = plugins["plugins"][0]["id"]
        core.call("mappers.info", {"id": first})
        core.call("mappers.setEnabled", {"id": first, "enabled": True})
    core.call("mappers.reload")
    machines = (core.call("machines.list") or {"machines": []})["machines"]
    for machine in machines:
        if machine["needsRom"]:
            core.call("machines.listRoms", {"machine": machine["id"]})
            break
    for machine in machines:
        if machine["z80CardAvailable"]:
            core.call("machines.setCard", {"machine": machine["id"], "card": "z80", "installed": True})
            core.call("machines.setCard", {"machine": machine["id"], "card": "z80", "installed": False})
            break
    # Failures that must come with a listed code.
    missing = os.path.join(home, "missing")
    for method, params in (
            ("cartridges.info", {}), ("cartridges.load", {"path": missing}),
            ("cartridges.parseHeader", {"path": missing}), ("machines.boot", {"machine": "none"}),
            ("machines.bootWithRom", {"machine": "none", "path": missing}),
            ("machines.setRom", {"machine": "none", "path": missing}), ("machines.setRoms", {"path": missing}),
            ("machines.selectRom", {"machine": "none", "fileName": "x"}), ("machines.removeRom", {"machine": "none"}),
            ("mappers.info", {"id": "none"}), ("mappers.install", {"path": missing}),
            ("mappers.uninstall", {"id": "none"}), ("media.floppyInsert", {"drive": 3, "path": missing}),
            ("media.floppySave", {"drive": 0}), ("media.tapeLoad", {"path": missing}), ("media.tapePlay", {}),
            ("media.tapeSeek", {"position": 1.5}), ("runtime.pause", {}), ("runtime.loadState", {"name": "x"}),
            ("runtime.step", {"unit": "frame"}), ("runtime.run", {"frames": 1, "wait": True}),
            ("inspector.listSpaces", {}), ("output.screenshot", {"format": "png"})):
        core.call(method, params, expect_ok=False)


def with_cartridge(core, rom):
    core.call("cartridges.parseHeader", {"path": rom})
    core.call("cartridges.load", {"path": rom, "resume": False})
    core.call("cartridges.info")
    core.call("runtime.status")
    core.call("runtime.setFrameEvents", {"frames": 1})
    core.call("runtime.run", {"frames": 3, "wait": True})
    core.call("runtime.setFrameEvents", {"frames": 0})
    core.call("runtime.run", {"cycles": 1000, "wait": True})
    core.call("runtime.step", {"unit": "instruction", "count": 3})
    core.call("runtime.saveState", {"name": "a"})
    core.call("runtime.loadState", {"name": "a"})
    core.call("runtime.reset", {"kind": "soft"})
    core.call("runtime.resume")
    core.call("runtime.pause")
    core.call("runtime.status")
    core.call("input.pad", {"port": 0, "buttons": 9})
    core.call("input.setFamilyKeyboard", {"connected": True})
    core.call("input.typeText", {"text": "A"})
    core.call("runtime.run", {"frames": 30, "wait": True})
    core.call("input.setFamilyKeyboard", {"connected": False})
    core.call("inspector.listSpaces")
    core.call("inspector.readMemory", {"space": "cpu", "address": 0xC000, "length": 16})
    core.call("inspector.writeMemory", {"space": "cpu", "address": 0x0300, "bytes": [1, 2]})
    core.call("inspector.resolve", {"space": "cpu", "address": 0x8000})
    core.call("inspector.resolve", {"space": "ppu", "address": 0x2000})
    states = core.call("inspector.getState") or {"states": []}
    core.call("inspector.snapshot")
    field = next(((s["module"], f) for s in states["states"] if s["writable"] for f in s["fields"]), None)
    if field:
        module, item = field
        path = f"{module}.{item['name']}"
        core.call("inspector.watch", {"path": path})
        core.call("inspector.setState", {"module": module, "fields": [{"name": item["name"], "value": item["value"] ^ 1}]})
        core.call("runtime.step", {"unit": "instruction"})
        core.call("inspector.snapshot")
        core.call("inspector.unwatch", {"path": path})
    core.call("inspector.disassemble", {"address": 0xC000, "count": 4})
    core.call("inspector.cdlStart")
    core.call("runtime.step", {"unit": "frame"})
    core.call("inspector.cdlSave", {"file": "live.cdl"})
    core.call("inspector.cdlStop")
    trace = core.call("inspector.traceStart", {"kind": "instruction", "maxLines": 50})
    core.call("runtime.step", {"unit": "instruction", "count": 5})
    if trace:
        core.call("inspector.traceRead", {"id": trace["id"]})
        core.call("inspector.traceStop", {"id": trace["id"]})
    log = core.call("inspector.callLogStart", {"address": 0xC000, "stackBytes": 2,
                                               "ranges": [{"address": 0, "length": 2}]})
    if log:
        core.call("inspector.callLogStop", {"id": log["id"]})
    added = core.call("inspector.addBreakpoint", {"kind": "execute", "address": 0xC004, "condition": "a == 0"})
    core.call("inspector.addBreakpoint", {"kind": "nmi"})
    core.call("runtime.run", {"frames": 2, "wait": True})
    if added:
        core.call("inspector.updateBreakpoint", {"id": added["breakpoint"]["id"], "enabled": False, "condition": ""})
        core.call("inspector.listBreakpoints")
        core.call("inspector.removeBreakpoint", {"id": added["breakpoint"]["id"]})
    core.call("inspector.clearBreakpoints")
    core.call("inspector.callStack")
    core.call("inspector.profilerStart")
    core.call("runtime.step", {"unit": "frame"})
    core.call("inspector.profilerGet")
    core.call("inspector.profilerStop")
    core.call("inspector.eventsStart", {"maxEvents": 1000})
    core.call("runtime.step", {"unit": "frame"})
    core.call("inspector.eventsGet", {"maxEvents": 10})
    core.call("inspector.eventsStop")
    core.call("inspector.getPalette")
    core.call("output.screenshot", {"format": "png"})
    core.call("output.screenshot", {"format": "png", "file": "live"})
    core.call("media.floppyStatus")
    core.call("runtime.powerOff")
    core.call("runtime.powerOn", {"resume": False})
    core.call("runtime.reset", {"kind": "hard"})
    core.call("cartridges.eject")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


async def discover(url, token):
    async with websockets.connect(url, max_size=16 * 1024 * 1024) as ws:
        await ws.send(json.dumps({"jsonrpc": "2.0", "id": 1, "method": "debug.hello",
                                  "params": {"client": "openrpc-live", "token": token}}))
        hello = json.loads(await ws.recv())
        await ws.send(json.dumps({"jsonrpc": "2.0", "id": 2, "method": "rpc.discover"}))
        discovered = json.loads(await ws.recv())
        await ws.send(json.dumps({"jsonrpc": "2.0", "id": 3, "method": "debug.status", "params": {}}))
        status = json.loads(await ws.recv())
        await ws.send(json.dumps({"jsonrpc": "2.0", "id": 4, "method": "debug.subscribe",
                                  "params": {"events": ["runtime.*"]}}))
        subscribed = json.loads(await ws.recv())
        return hello, discovered, status, subscribed


def over_websocket(core, checker, home):
    """The debug server's rpc.discover hands out the very document, and its own methods answer
    as described."""
    endpoint = None
    for _ in range(3):
        port = free_port()
        core.call("preferences.set", {"id": "debug.port", "value": port})
        core.call("preferences.set", {"id": "debug.enabled", "value": True})
        endpoint = core.wait_for_endpoint(os.path.join(home, "run", "debug-endpoint.json"), port)
        if endpoint:
            break
        core.call("preferences.set", {"id": "debug.enabled", "value": False})
    if not endpoint:
        checker.failures.append("the debug server did not start")
        return
    hello, discovered, status, subscribed = asyncio.run(
        discover("ws://127.0.0.1:%d/" % endpoint["port"], endpoint.get("token", "")))
    for method, reply in (("debug.hello", hello), ("debug.status", status), ("debug.subscribe", subscribed)):
        if "result" in reply:
            checker.result(method, reply["result"])
        else:
            checker.failures.append(f"{method} over the WebSocket failed: {reply.get('error')}")
    checker.checked += 1
    if discovered.get("result") != checker.document:
        checker.failures.append("rpc.discover over the WebSocket does not return the document: "
                                + json.dumps(discovered)[:300])
    core.call("debug.status")
    core.call("preferences.set", {"id": "debug.enabled", "value": False})


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    document_path, program, plugins, rom = sys.argv[1:]
    if os.environ.get("VELBRA_TESTDATA_DIR"):
        rom = os.path.join(os.environ["VELBRA_TESTDATA_DIR"], "nes", os.path.basename(rom))
    with open(document_path, encoding="utf-8") as handle:
        checker = Checker(json.load(handle))
    skipped = 0
    with tempfile.TemporaryDirectory(prefix="velbra-openrpc-live-") as home:
        launch = {"userDataPath": home, "appVersion": "9.9", "workerCount": 2, "bundledPluginsPath": plugins}
        core = Core(program, launch, checker)
        try:
            without_cartridge(core, home)
            over_websocket(core, checker, home)
            if os.path.isfile(rom):
                with_cartridge(core, rom)
            elif os.environ.get("VELBRA_REQUIRE_TESTDATA") == "1":
                checker.failures.append(f"missing test ROM {rom}")
            else:
                skipped = 1
                print(f"skipped: the cartridge checks (no {rom})")
        finally:
            core.stop()
    for failure in checker.failures:
        print(failure)
    print(f"checked {checker.checked} answers and events; events seen: {', '.join(sorted(checker.seen_events))}; "
          f"skipped parts {skipped}")
    if checker.placeholders:
        print(f"not checked, their service is a stand-in ({len(checker.placeholders)}): "
              f"{', '.join(sorted(checker.placeholders))}")
    print("ok" if not checker.failures else "FAILED")
    return 0 if not checker.failures else 1


if __name__ == "__main__":
    sys.exit(main())
