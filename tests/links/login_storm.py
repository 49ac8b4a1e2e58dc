#!/usr/bin/env python3
"""Many MQTT logins at once against a broker on 127.0.0.1.

login_storm.py [--hold] PORT GROUP...   with GROUP = source,user,password,count[,users]
Each group opens `count` connections from the local address `source` and
sends a CONNECT at once on each; with `users`, "{m}" in the user name
becomes the client's number modulo `users`. Prints the CONNACK return codes
as JSON ({"0": 200, "5": 20}; "none" for a connection closed without one)
and the seconds until the last answer. With --hold the accepted connections
stay open until a line arrives on stdin, then all of them close at once.
"""
import json
import selectors
import socket
import sys
import time

from mqtt_connect import connect_packet


def main():
    args = sys.argv[1:]
    hold = args[0] == "--hold"
    if hold:
        args = args[1:]
    held = []
    port = int(args[0])
    sel = selectors.DefaultSelector()
    start = time.monotonic()
    serial = 0
    for group in args[1:]:
        fields = group.split(",")
        source, user, password, count = fields[0], fields[1], fields[2], int(fields[3])
        users = int(fields[4]) if len(fields) > 4 else 1
        for i in range(count):
            serial += 1
            s = socket.socket()
            s.bind((source, 0))
            s.settimeout(30)
            s.connect(("127.0.0.1", port))
            s.sendall(connect_packet("storm-%d" % serial, user.replace("{m}", str(i % users)), password))
            s.setblocking(False)
            sel.register(s, selectors.EVENT_READ, bytearray())
    codes = {}
    pending = serial
    deadline = time.monotonic() + 120
    while pending and time.monotonic() < deadline:
        for key, _ in sel.select(timeout=1):
            buf = key.data
            try:
                chunk = key.fileobj.recv(64)
            except OSError:
                chunk = b""
            buf += chunk
            if len(buf) >= 4 or not chunk:
                code = str(buf[3]) if len(buf) >= 4 and buf[0] == 0x20 else "none"
                codes[code] = codes.get(code, 0) + 1
                pending -= 1
                sel.unregister(key.fileobj)
                if hold and buf[:4] == b"\x20\x02\x00\x00":
                    held.append(key.fileobj)
                else:
                    key.fileobj.close()
    if pending:
        codes["timeout"] = pending
    print(json.dumps({"codes": codes, "seconds": round(time.monotonic() - start, 3)}), flush=True)
    if hold:
        sys.stdin.readline()
        for s in held:
            s.close()


if __name__ == "__main__":
    main()
