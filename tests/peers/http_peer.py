#!/usr/bin/python3
"""A small HTTP server for tests (standard library only).

It answers from a JSON route file and records every request.

  http_peer.py --port N --routes ROUTES.json --requests REQUESTS.jsonl --port-file FILE

--port 0 binds a free port; the bound port is written to --port-file (via a
rename, so a reader never sees half a file) once the server listens.

The route file holds an object. Its keys are looked up in this order:
"METHOD /path?query", "/path?query", "METHOD /path", "/path", "*".
A value is one response or a list of responses served in turn (the last one
repeats). A response: {"status": 200, "headers": {"Name": "value"},
"body": text or any JSON value (sent as JSON), "delay": seconds,
"auth": "user:password", "mode": see Handler.misbehave, "drip": seconds,
"repeat": n, "gzip": true} - with "auth" a request without that Basic
authorisation is answered 401 instead; "repeat" sends the body n times over
(a large answer from a small route file); "gzip" sends it compressed, with
"Content-Encoding: gzip".
--cert and --key serve HTTPS with that certificate.
No matching key: 404. The file is read again for every request, so a test
may replace it while the server runs (a changed file starts its lists over).

Each request is appended to the requests file as one JSON line, before the
answer is sent: {"method", "path" (with the query), "headers": [[name,
value], ...], "body_base64"}.
"""

import argparse
import base64
import gzip
import json
import os
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class State:
    def __init__(self, routes_path, requests_path):
        self.routes_path = routes_path
        self.requests_path = requests_path
        self.lock = threading.Lock()
        self.routes_text = None
        self.routes = {}
        self.served = {}

    def response_for(self, method, target):
        with self.lock:
            try:
                with open(self.routes_path, "r", encoding="utf-8") as f:
                    text = f.read()
            except OSError:
                text = "{}"
            if text != self.routes_text:
                self.routes_text = text
                try:
                    self.routes = json.loads(text) if text.strip() else {}
                except ValueError as e:
                    sys.stderr.write("bad route file: %s\n" % e)
                    self.routes = {}
                self.served = {}
            path = target.split("?", 1)[0]
            for key in (method + " " + target, target, method + " " + path, path, "*"):
                if key in self.routes:
                    entry = self.routes[key]
                    if isinstance(entry, list):
                        if not entry:
                            break
                        index = self.served.get(key, 0)
                        self.served[key] = index + 1
                        return entry[min(index, len(entry) - 1)]
                    return entry
            return {"status": 404, "body": "no route for " + target}

    def record(self, method, target, headers, body):
        line = json.dumps({
            "method": method,
            "path": target,
            "headers": [[k, v] for k, v in headers.items()],
            "body_base64": base64.b64encode(body).decode("ascii"),
        })
        with self.lock:
            with open(self.requests_path, "a", encoding="utf-8") as f:
                f.write(line + "\n")
                f.flush()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None

    def setup(self):
        super().setup()
        # headers and body go out as two writes: without this, the second
        # waits for the client's delayed acknowledgement (about 40 ms)
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";", 1)[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def answer(self):
        body = self.read_body()
        self.state.record(self.command, self.path, self.headers, body)
        response = self.state.response_for(self.command, self.path)
        if not isinstance(response, dict):
            response = {"status": 500, "body": "bad route entry"}
        delay = float(response.get("delay", 0) or 0)
        if delay > 0:
            time.sleep(delay)
        status = int(response.get("status", 200))
        headers = response.get("headers", {}) or {}
        content = response.get("body", "")
        auth = response.get("auth")
        if auth is not None:
            expected = "Basic " + base64.b64encode(auth.encode("utf-8")).decode("ascii")
            if self.headers.get("Authorization", "") != expected:
                status, headers, content = 401, {}, "unauthorised"
        if isinstance(content, str):
            payload = content.encode("utf-8")
        else:
            payload = json.dumps(content).encode("utf-8")
            if not any(k.lower() == "content-type" for k in headers):
                headers = dict(headers, **{"Content-Type": "application/json"})
        payload *= max(1, int(response.get("repeat", 1) or 1))
        if response.get("gzip"):
            payload = gzip.compress(payload, 9)
            headers = dict(headers, **{"Content-Encoding": "gzip"})
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, str(value))
        mode = response.get("mode")
        if mode:
            self.misbehave(mode, payload, float(response.get("drip", 0) or 0))
            return
        no_body = status < 200 or status in (204, 304)
        if not no_body:
            self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        if not no_body and self.command != "HEAD":
            self.wfile.write(payload)

    def misbehave(self, mode, payload, drip):
        """Bodies a sound server never sends: "endless" repeats the body as
        chunks for as long as the client reads; "cut-chunked" sends it as one
        chunk without the closing chunk and closes; "cut-length" announces
        twice its length, sends it and closes; "drip" sends it (with its
        Content-Length) a byte every `drip` seconds; "half-closed" sends its
        first half with neither length nor chunks and closes (the close ends
        such a body, so only a compressed body's own end can tell it cut)."""
        self.close_connection = True
        if mode == "cut-length":
            self.send_header("Content-Length", str(2 * len(payload)))
        elif mode == "drip":
            self.send_header("Content-Length", str(len(payload)))
        elif mode == "half-closed":
            payload = payload[:len(payload) // 2]
        else:
            self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        try:
            if mode == "endless":
                chunk = b"%x\r\n" % len(payload) + payload + b"\r\n"
                while True:
                    self.wfile.write(chunk)
            elif mode == "cut-chunked":
                self.wfile.write(b"%x\r\n" % len(payload) + payload + b"\r\n")
            elif mode == "drip":
                for i in range(len(payload)):
                    self.wfile.write(payload[i:i + 1])
                    self.wfile.flush()
                    time.sleep(drip)
            else:
                self.wfile.write(payload)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = answer

    def log_message(self, fmt, *args):
        sys.stderr.write("%s %s\n" % (self.address_string(), fmt % args))
        sys.stderr.flush()


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--routes", required=True)
    parser.add_argument("--requests", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()

    Handler.state = State(args.routes, args.requests)
    server = Server((args.host, args.port), Handler)
    if args.cert:
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    temporary = args.port_file + ".tmp"
    with open(temporary, "w", encoding="ascii") as f:
        f.write("%d\n" % server.server_address[1])
    os.replace(temporary, args.port_file)
    sys.stderr.write("listening on %s:%d\n" % server.server_address[:2])
    sys.stderr.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
