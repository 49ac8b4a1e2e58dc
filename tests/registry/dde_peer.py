#!/usr/bin/python3
"""A small DDE-like server for the tests: one local socket standing for one
service, holding topics and their items.

  dde_peer.py --socket PATH --items JSON [--read-only ITEM ...] [--delay SECONDS]

JSON maps topic -> {item: value}. Protocol (text lines, percent-encoded
topic, item and value):
  CONNECT <topic>      -> OK | ERR <text>
  REQ <item>           -> VAL <value> | ERR
  POKE <item> <value>  -> OK | ERR
--delay holds every REQ and POKE answer back. Every request line is echoed
to standard output so a test can count the links it made."""
import argparse
import json
import os
import socketserver
import sys
import threading
import time
import urllib.parse

parser = argparse.ArgumentParser()
parser.add_argument("--socket", required=True)
parser.add_argument("--items", required=True)
parser.add_argument("--read-only", nargs="*", default=[])
parser.add_argument("--delay", type=float, default=0.0)
args = parser.parse_args()

topics = json.loads(args.items)
read_only = set(args.read_only)
lock = threading.Lock()


def dec(token):
    return urllib.parse.unquote(token)


def enc(text):
    return urllib.parse.quote(text, safe="")


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        topic = None
        for raw in self.rfile:
            line = raw.decode("utf-8").rstrip("\r\n")
            print(line, flush=True)
            parts = line.split(" ")
            word = parts[0]
            if word == "CONNECT":
                name = dec(parts[1]) if len(parts) > 1 else ""
                if name in topics:
                    topic = name
                    answer = "OK"
                else:
                    answer = "ERR " + enc("no topic " + name)
            elif word in ("REQ", "POKE"):
                if args.delay:
                    time.sleep(args.delay)
                item = dec(parts[1]) if len(parts) > 1 else ""
                with lock:
                    items = topics.get(topic) if topic is not None else None
                    if items is None or item not in items:
                        answer = "ERR"
                    elif word == "REQ":
                        answer = "VAL " + enc(items[item])
                    elif item in read_only or len(parts) < 3:
                        answer = "ERR"
                    else:
                        items[item] = dec(parts[2])
                        answer = "OK"
            else:
                answer = "ERR"
            try:
                self.wfile.write((answer + "\n").encode("utf-8"))
                self.wfile.flush()
            except OSError:
                return


class Server(socketserver.ThreadingUnixStreamServer):
    daemon_threads = True


if os.path.exists(args.socket):
    os.unlink(args.socket)
with Server(args.socket, Handler) as server:
    print("READY", flush=True)
    try:
        server.serve_forever()
    finally:
        os.unlink(args.socket)
