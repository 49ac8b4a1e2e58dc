#!/usr/bin/env python3
"""A history server that accepts and never greets, and another program that
holds a write lock on an SQLite file (others read, none writes) from before
the first client connects until a moment after that client gives up (closes
its connection): a failure of that client arrives while the file is held,
and what it writes goes through once the file is let go.

    silent_history_holds_file.py FILE PORT [SECONDS]

SECONDS (0.5 when not given) is how long the file stays held after the
client gave up. Prints "held" once the file is taken and it listens on 127.0.0.1:PORT, and
"released" once the file is let go. Later connections are accepted and left
silent as well. Ends when its standard input closes.
"""
import socket
import sqlite3
import sys
import threading
import time


def main():
    path, port = sys.argv[1], int(sys.argv[2])
    held_after = float(sys.argv[3]) if len(sys.argv) > 3 else 0.5
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(16)
    holder = sqlite3.connect(path, timeout=30, isolation_level=None, check_same_thread=False)
    holder.execute("BEGIN IMMEDIATE")
    print("held", flush=True)
    kept = []

    def serve():
        first = True
        while True:
            client, _ = server.accept()
            kept.append(client)
            if not first:
                continue
            first = False
            client.settimeout(120)
            try:
                while client.recv(1024):
                    pass
            except OSError:
                pass
            # the client has given up: its failure is under way, the file
            # is let go a moment later
            time.sleep(held_after)
            holder.execute("ROLLBACK")
            holder.close()
            print("released", flush=True)

    threading.Thread(target=serve, daemon=True).start()
    sys.stdin.read()


if __name__ == "__main__":
    main()
