#!/usr/bin/env python3
"""Logins that crowd the password checks of a broker on 127.0.0.1.

login_crowd.py crowd PORT COUNT USER [PASSWORD_BYTES]
    Opens COUNT connections, each from its own local address (127.2.0.1,
    127.2.0.2, ...), and sends on each a CONNECT of USER with a password of
    its own (of PASSWORD_BYTES bytes when given), so that each needs a check
    of its own. Prints "sent" once all
    are sent and holds them open, unread, until stdin ends.
login_crowd.py leave PORT SOURCE COUNT USER PASSWORD_BYTES
    Opens COUNT connections from SOURCE one after another, sends on each a
    CONNECT of USER with a password of PASSWORD_BYTES bytes and closes it at
    once. Prints "left" when done.
login_crowd.py users PORT COUNT PREFIX PASSWORD TRIES
    Logs in the users PREFIX0 ... PREFIX<COUNT-1> with PASSWORD, each from its
    own local address (127.3.0.1, 127.3.0.2, ...), one login at a time, and
    all of them TRIES times over; waits for each answer and closes. Prints the
    CONNACK return codes as JSON ({"5": 4000}; "none" for a connection closed
    without one).
"""
import json
import socket
import sys

from mqtt_connect import connect_packet


def main():
    mode, port = sys.argv[1], int(sys.argv[2])
    if mode == "crowd":
        count, user = int(sys.argv[3]), sys.argv[4]
        size = int(sys.argv[5]) if len(sys.argv) > 5 else 0
        held = []
        for i in range(count):
            s = socket.socket()
            s.bind(("127.2.%d.%d" % ((i + 1) // 256, (i + 1) % 256), 0))
            s.connect(("127.0.0.1", port))
            s.sendall(connect_packet("crowd-%d" % i, user, (b"guess-%d-" % i).ljust(size, b"p")))
            held.append(s)
        print("sent", flush=True)
        sys.stdin.read()
    elif mode == "users":
        count, prefix, password, tries = int(sys.argv[3]), sys.argv[4], sys.argv[5], int(sys.argv[6])
        codes = {}
        for _ in range(tries):
            for i in range(count):
                s = socket.socket()
                s.bind(("127.3.%d.%d" % ((i + 1) // 256, (i + 1) % 256), 0))
                s.settimeout(60)
                s.connect(("127.0.0.1", port))
                s.sendall(connect_packet("user-%d" % i, "%s%d" % (prefix, i), password))
                answer = b""
                try:
                    while len(answer) < 4:
                        chunk = s.recv(4 - len(answer))
                        if not chunk:
                            break
                        answer += chunk
                except OSError:
                    pass
                code = str(answer[3]) if len(answer) == 4 and answer[0] == 0x20 else "none"
                codes[code] = codes.get(code, 0) + 1
                s.close()
        print(json.dumps(codes, sort_keys=True), flush=True)
    else:
        source, count, user, size = sys.argv[3], int(sys.argv[4]), sys.argv[5], int(sys.argv[6])
        for i in range(count):
            s = socket.socket()
            s.bind((source, 0))
            s.connect(("127.0.0.1", port))
            s.sendall(connect_packet("leave-%d" % i, user, b"p" * size))
            s.close()
        print("left", flush=True)


if __name__ == "__main__":
    main()
