#!/usr/bin/python3
"""The demo's REST service: readings of a simulated line on 127.0.0.1, so that
the demo's REST grid and chart have something to show.

  GET /readings?n=12   the last n readings (at most 60), newest last, as a
                       JSON array of {"time": "yyyy-mm-ddThh:mm:ss",
                       "level": percent, "flow": litres per minute}; a new
                       reading is taken every 5 seconds.
Anything else is answered 404.

Usage: demo_rest.py [--port 15080]
Ends on SIGTERM or SIGINT.
"""
import argparse
import json
import math
import signal
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

STEP = 5


def reading(t):
    stamp = time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(t))
    level = 50 + 35 * math.sin(t / 120.0)
    flow = 12 + 4 * math.cos(t / 45.0)
    return {"time": stamp, "level": round(level, 1), "flow": round(flow, 2)}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        parts = urlsplit(self.path)
        if parts.path != "/readings":
            self.send_error(404)
            return
        try:
            n = int(parse_qs(parts.query).get("n", ["12"])[0])
        except ValueError:
            n = 12
        n = max(1, min(n, 60))
        now = int(time.time()) // STEP * STEP
        body = json.dumps([reading(now - STEP * i) for i in reversed(range(n))],
                          separators=(",", ":")).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, fmt, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=15080)
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
