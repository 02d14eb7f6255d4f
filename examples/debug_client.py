#!/usr/bin/python3
"""A script that connects to a running Velbra's debug service, over WebSocket and over MCP.

usage: debug_client.py USER_DATA_FOLDER

While the debug service runs (--debug-port=N, or 首选项 → 调试服务), the file
USER_DATA_FOLDER/run/debug-endpoint.json holds this run's address and token:
    {"url": "ws://127.0.0.1:5688/", "port": 5688, "token": "…", "pid": …, …}
The token changes every time the service starts; the file is readable by its owner only and is
removed when the service stops. A debug.hello without the right token is answered with the error
debug.unauthorized and the connection is closed with 4001; an MCP request without
"Authorization: Bearer <token>" gets 401.

Needs Debian's python3-websockets; the MCP part uses only the standard library.
"""
import asyncio
import json
import os
import sys
import urllib.request

import websockets


def read_endpoint(user_data):
    with open(os.path.join(user_data, "run", "debug-endpoint.json"), encoding="utf-8") as f:
        return json.load(f)


async def over_websocket(endpoint):
    async with websockets.connect(endpoint["url"], subprotocols=["velbra-debug.v1"]) as ws:
        # The first message must be debug.hello with the token.
        await ws.send(json.dumps({"jsonrpc": "2.0", "id": 1, "method": "debug.hello",
                                  "params": {"client": "example", "token": endpoint["token"]}}))
        hello = json.loads(await ws.recv())
        if "error" in hello:
            raise SystemExit("debug.hello refused: " + hello["error"]["message"])
        await ws.send(json.dumps({"jsonrpc": "2.0", "id": 2, "method": "runtime.status", "params": {}}))
        status = json.loads(await ws.recv())
        return hello["result"], status["result"]


def over_mcp(endpoint, method, params=None):
    body = {"jsonrpc": "2.0", "id": 1, "method": method}
    if params is not None:
        body["params"] = params
    request = urllib.request.Request(
        "http://127.0.0.1:%d/mcp" % endpoint["port"], data=json.dumps(body).encode(),
        headers={"Authorization": "Bearer " + endpoint["token"],
                 "Content-Type": "application/json",
                 "Accept": "application/json, text/event-stream"})
    with urllib.request.urlopen(request, timeout=30) as reply:
        return json.load(reply)["result"]


def main():
    endpoint = read_endpoint(sys.argv[1])
    hello, status = asyncio.run(over_websocket(endpoint))
    print("websocket: session %d, core %s, runtime.status %s" %
          (hello["session"], hello["coreVersion"], json.dumps(status, ensure_ascii=False)))
    over_mcp(endpoint, "initialize", {"protocolVersion": "2025-03-26", "capabilities": {},
                                      "clientInfo": {"name": "example", "version": "1"}})
    tools = over_mcp(endpoint, "tools/list")["tools"]
    print("mcp: %d tools, %s" % (len(tools), ", ".join(sorted(t["name"] for t in tools))))


if __name__ == "__main__":
    main()
