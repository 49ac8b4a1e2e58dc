#!/usr/bin/python3
"""A Modbus TCP device that answers in the Enron forms (standard library only).

Tables: coils 0..999 (FC1 read, FC5 write), 16-bit registers 0..4999 (FC3
with two bytes each, FC6 and FC16 writes) and 32-bit registers 5000..9999
(FC3 and FC16 with four bytes per register). Any other address, and a request
that mixes the two register ranges, is answered with exception 02; other
function codes with exception 01.

--state FILE: after every write the registers that differ from their start
values are written there as JSON {"coils": {a: 0|1}, "r16": {a: v},
"r32": {a: v}, "writes": n, "coillog": {a: [v, ...]}, "r16log": {a: [v, ...]}}, n the write
requests taken so far, coillog and r16log every value each coil and 16-bit register was written
with, in order. --delay-ms delays every answer (with --slow-count N only
the first N answers; with --slow-writes too, only the first N answers to
writes, whatever the reads before them); --silent never answers.
Start values: coil a is on when a is even, r16[a] = a, r32[a] = 0x10000 * a + 7.
"""
import argparse
import json
import os
import socketserver
import struct
import threading
import time

LOCK = threading.Lock()
ANSWERED = [0]
WRITE_CODES = (5, 6, 15, 16)
STATE = {"coils": {}, "r16": {}, "r32": {}}
WRITES = [0]
COILLOG = {}
R16LOG = {}
OPTIONS = None


def coil(a):
    return STATE["coils"].get(a, 1 if a % 2 == 0 else 0)


def r16(a):
    return STATE["r16"].get(a, a & 0xFFFF)


def r32(a):
    return STATE["r32"].get(a, (0x10000 * a + 7) & 0xFFFFFFFF)


def save_state():
    if not OPTIONS.state:
        return
    WRITES[0] += 1
    tmp = OPTIONS.state + ".tmp"
    state = {k: {str(a): v for a, v in t.items()} for k, t in STATE.items()}
    state["writes"] = WRITES[0]
    state["coillog"] = {str(a): v for a, v in COILLOG.items()}
    state["r16log"] = {str(a): v for a, v in R16LOG.items()}
    with open(tmp, "w", encoding="ascii") as f:
        json.dump(state, f)
    os.replace(tmp, OPTIONS.state)


def exception(fc, code):
    return struct.pack(">BB", fc | 0x80, code)


def answer(pdu):
    fc = pdu[0]
    if fc == 1:
        start, count = struct.unpack(">HH", pdu[1:5])
        if count < 1 or start + count > 1000:
            return exception(fc, 2)
        bits = bytearray((count + 7) // 8)
        for i in range(count):
            if coil(start + i):
                bits[i // 8] |= 1 << (i % 8)
        return struct.pack(">BB", fc, len(bits)) + bytes(bits)
    if fc == 3:
        start, count = struct.unpack(">HH", pdu[1:5])
        if count < 1:
            return exception(fc, 3)
        if start + count <= 5000:
            data = b"".join(struct.pack(">H", r16(start + i)) for i in range(count))
        elif start >= 5000 and start + count <= 10000:
            data = b"".join(struct.pack(">I", r32(start + i)) for i in range(count))
        else:
            return exception(fc, 2)
        return struct.pack(">BB", fc, len(data)) + data
    if fc == 5:
        address, value = struct.unpack(">HH", pdu[1:5])
        if address >= 1000 or value not in (0x0000, 0xFF00):
            return exception(fc, 2)
        STATE["coils"][address] = 1 if value else 0
        COILLOG.setdefault(address, []).append(STATE["coils"][address])
        save_state()
        return pdu[:5]
    if fc == 6:
        address, value = struct.unpack(">HH", pdu[1:5])
        if address >= 5000:
            return exception(fc, 2)
        STATE["r16"][address] = value
        R16LOG.setdefault(address, []).append(value)
        save_state()
        return pdu[:5]
    if fc == 16:
        start, count, nbytes = struct.unpack(">HHB", pdu[1:6])
        data = pdu[6:6 + nbytes]
        if start + count <= 5000 and nbytes == 2 * count and len(data) == nbytes:
            for i in range(count):
                STATE["r16"][start + i] = struct.unpack(">H", data[2 * i:2 * i + 2])[0]
                R16LOG.setdefault(start + i, []).append(STATE["r16"][start + i])
        elif start >= 5000 and start + count <= 10000 and nbytes == 4 * count and len(data) == nbytes:
            for i in range(count):
                STATE["r32"][start + i] = struct.unpack(">I", data[4 * i:4 * i + 4])[0]
        else:
            return exception(fc, 2)
        save_state()
        return struct.pack(">BHH", fc, start, count)
    return exception(fc, 1)


class Handler(socketserver.BaseRequestHandler):
    def recv_exact(self, n):
        buf = b""
        while len(buf) < n:
            chunk = self.request.recv(n - len(buf))
            if not chunk:
                return None
            buf += chunk
        return buf

    def handle(self):
        while True:
            header = self.recv_exact(7)
            if header is None:
                return
            tid, pid, length, unit = struct.unpack(">HHHB", header)
            pdu = self.recv_exact(length - 1)
            if pdu is None:
                return
            if OPTIONS.silent:
                continue
            counted = not OPTIONS.slow_writes or (pdu and pdu[0] in WRITE_CODES)
            with LOCK:
                if counted:
                    ANSWERED[0] += 1
                slow = counted and (OPTIONS.slow_count == 0 or ANSWERED[0] <= OPTIONS.slow_count)
            if OPTIONS.delay_ms and slow:
                time.sleep(OPTIONS.delay_ms / 1000.0)
            with LOCK:
                reply = answer(pdu)
            self.request.sendall(struct.pack(">HHHB", tid, pid, len(reply) + 1, unit) + reply)


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--state")
    parser.add_argument("--delay-ms", type=int, default=0)
    parser.add_argument("--slow-count", type=int, default=0)
    parser.add_argument("--slow-writes", action="store_true")
    parser.add_argument("--silent", action="store_true")
    OPTIONS = parser.parse_args()
    with Server(("127.0.0.1", OPTIONS.port), Handler) as server:
        tmp = OPTIONS.port_file + ".tmp"
        with open(tmp, "w", encoding="ascii") as f:
            f.write(f"{server.server_address[1]}\n")
        os.replace(tmp, OPTIONS.port_file)
        server.serve_forever()


if __name__ == "__main__":
    main()
