#!/usr/bin/env python3
"""Many connections from one local address against a broker on 127.0.0.1.

connection_flood.py PORT SOURCE GROUP...   with GROUP = hexbytes,count[,wave]
The groups run one after another. Each opens `count` connections from the
local address SOURCE, `wave` of them at a time (1 unless given), sends the
bytes on each (none for an empty hex text) and waits until the broker closes
it. Prints the first answer of each connection as JSON: the CONNACK return
code ("4"), "none" for a connection closed without one, "open" for one still
open after 60 s: {"codes": {"none": 200, "5": 3}}.
"""
import json
import selectors
import socket
import sys
import time


def wave_of(port, source, data, n):
    sel = selectors.DefaultSelector()
    for _ in range(n):
        s = socket.socket()
        s.bind((source, 0))
        s.settimeout(30)
        s.connect(("127.0.0.1", port))
        if data:
            s.sendall(data)
        s.setblocking(False)
        sel.register(s, selectors.EVENT_READ, bytearray())
    codes = {}
    pending = n
    deadline = time.monotonic() + 60
    while pending and time.monotonic() < deadline:
        for key, _ in sel.select(timeout=1):
            try:
                chunk = key.fileobj.recv(4096)
            except OSError:
                chunk = b""
            key.data.extend(chunk)
            if chunk:
                continue
            buf = key.data
            code = str(buf[3]) if len(buf) >= 4 and buf[0] == 0x20 else "none"
            codes[code] = codes.get(code, 0) + 1
            pending -= 1
            sel.unregister(key.fileobj)
            key.fileobj.close()
    if pending:
        codes["open"] = pending
        for key in list(sel.get_map().values()):
            key.fileobj.close()
    return codes


def main():
    port, source = int(sys.argv[1]), sys.argv[2]
    codes = {}
    for group in sys.argv[3:]:
        fields = group.split(",")
        data, count = bytes.fromhex(fields[0]), int(fields[1])
        wave = int(fields[2]) if len(fields) > 2 else 1
        done = 0
        while done < count:
            n = min(wave, count - done)
            for code, k in wave_of(port, source, data, n).items():
                codes[code] = codes.get(code, 0) + k
            done += n
    print(json.dumps({"codes": codes}), flush=True)


if __name__ == "__main__":
    main()
