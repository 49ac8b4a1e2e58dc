#!/usr/bin/env python3
"""Connections from many local addresses against a broker on 127.0.0.1.

address_flood.py PORT COUNT HEXBYTES [REPEAT [FIRST]]
Opens COUNT connections one after another, each from the next address of
127.1.0.0 upwards (127.1.0.0, 127.1.0.1, ... so no address comes twice),
sends the bytes and waits until the broker closes it. Prints
{"closed": n, "open": m} as JSON. With REPEAT, each address connects REPEAT
times in a row (n counts every connection); FIRST skips that many addresses.
"""
import json
import socket
import sys


def main():
    port, count, data = int(sys.argv[1]), int(sys.argv[2]), bytes.fromhex(sys.argv[3])
    repeat = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    first = int(sys.argv[5]) if len(sys.argv) > 5 else 0
    closed = still_open = 0
    for n in range(count * repeat):
        i = first + n // repeat
        source = "127.%d.%d.%d" % (1 + i // 65536, (i // 256) % 256, i % 256)
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        s.bind((source, 0))
        s.settimeout(30)
        try:
            s.connect(("127.0.0.1", port))
            s.sendall(data)
            while s.recv(4096):
                pass
            closed += 1
        except OSError:
            still_open += 1
        s.close()
    print(json.dumps({"closed": closed, "open": still_open}), flush=True)


if __name__ == "__main__":
    main()
