#!/usr/bin/env python3
"""HTTPS server on 127.0.0.1 for the ROM-pack tests: python3 rom_server.py CERT KEY FOLDER PORTFILE.

Routes, FILE a name in FOLDER:
  /files/FILE      the file with its length
  /nolength/FILE   the file without a length, ended by closing the connection
  /truncated/FILE  the length of the whole file, half of it, then the connection closes
  /stall/FILE      the length and the first 1024 bytes, then nothing for two minutes
  /huge            a length of 64 MiB + 1
  /endless         zeros without a length, until the client goes
The chosen port is written to PORTFILE once the server listens."""

import http.server
import os
import ssl
import sys
import time

cert, key, folder, port_file = sys.argv[1:5]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def file_bytes(self, name):
        path = os.path.join(folder, os.path.basename(name))
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        parts = self.path.split("/", 2)
        route = parts[1] if len(parts) > 1 else ""
        try:
            if route == "files":
                data = self.file_bytes(parts[2])
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
            elif route == "nolength":
                data = self.file_bytes(parts[2])
                self.send_response(200)
                self.end_headers()
                self.wfile.write(data)
            elif route == "truncated":
                data = self.file_bytes(parts[2])
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data[: len(data) // 2])
            elif route == "stall":
                data = self.file_bytes(parts[2])
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data[:1024])
                self.wfile.flush()
                time.sleep(120)  # the client cancels long before; the server is killed at the end
            elif route == "huge":
                self.send_response(200)
                self.send_header("Content-Length", str(64 * 1024 * 1024 + 1))
                self.end_headers()
                self.wfile.write(b"\0" * 1024)
            elif route == "endless":
                self.send_response(200)
                self.end_headers()
                block = b"\0" * 65536
                while True:
                    self.wfile.write(block)
            else:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, BlockingIOError, OSError):
            pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
