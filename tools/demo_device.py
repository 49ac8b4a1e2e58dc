#!/usr/bin/python3
"""The demo's Modbus TCP device: a simulated tank on 127.0.0.1 whose values
change over time, so that the demo's device variables have something to show.

Holding registers (zero-based addresses, function code 3):
  0     tank level in tenths of a percent, a slow sine between 10.0 and 90.0 %
  2, 3  temperature in degrees Celsius as an IEEE 754 single, high word first
  4, 5  a counter of seconds since the start, 32 bits, high word first
  6, 7  the pump's time on: 0 while it is off, 1 in its first second after a
        start and one more each second it stays on, 32 bits, high word first
Coils (function code 1):
  0     the pump: off at the start, then only the operator switches it

Writes from the program are taken as a real device would: a written register
value stays until the simulation next sets that register (every half second);
the pump's coil is never touched by the simulation, so an operator's switch
stands.

Usage: demo_device.py [--port 15020] [--port-file FILE]
Ends on SIGTERM or SIGINT.
"""
import argparse
import asyncio
import logging
import math
import os
import signal
import struct
import sys
import time

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartAsyncTcpServer

HOLDING = 3  # function codes as pymodbus names its tables
COILS = 1
STEP_S = 0.5


class QuietDisconnects(logging.Filter):
    """pymodbus logs every client that goes away (the program's companion
    server when the program ends) as an error; for a device that is routine."""

    def filter(self, record):
        return "has been canceled" not in record.getMessage() and "has been cancelled" not in record.getMessage()


logging.getLogger("pymodbus.server.async_io").addFilter(QuietDisconnects())


def words_of_float(value):
    high, low = struct.unpack(">HH", struct.pack(">f", value))
    return [high, low]


def words_of_u32(value):
    value &= 0xFFFFFFFF
    return [value >> 16, value & 0xFFFF]


class Pump:
    """When the pump's coil last went on (None while it is off)."""

    def __init__(self):
        self.on_since = None

    def seconds_on(self, slave, now):
        on = bool(slave.getValues(COILS, 0, 1)[0])
        if not on:
            self.on_since = None
            return 0
        if self.on_since is None:
            self.on_since = now
        return 1 + int(now - self.on_since)


def simulate(slave, started, pump):
    now = time.monotonic()
    t = now - started
    level = 500 + 400 * math.sin(2 * math.pi * t / 120)
    temperature = 21.5 + 4 * math.sin(2 * math.pi * t / 300) + 0.3 * math.sin(2 * math.pi * t / 7)
    slave.setValues(HOLDING, 0, [int(round(level))])
    slave.setValues(HOLDING, 2, words_of_float(temperature) + words_of_u32(int(t)) + words_of_u32(pump.seconds_on(slave, now)))


async def serve(args):
    slave = ModbusSlaveContext(
        co=ModbusSequentialDataBlock(0, [False] * 16),
        di=ModbusSequentialDataBlock(0, [False] * 16),
        hr=ModbusSequentialDataBlock(0, [0] * 16),
        ir=ModbusSequentialDataBlock(0, [0] * 16),
        zero_mode=True,  # otherwise pymodbus shifts every address by one
    )
    started = time.monotonic()
    pump = Pump()
    simulate(slave, started, pump)
    server = await StartAsyncTcpServer(
        ModbusServerContext(slaves=slave, single=True),
        address=("127.0.0.1", args.port),
        defer_start=True,
        allow_reuse_address=True,
    )
    serving = asyncio.create_task(server.serve_forever())
    await server.serving
    port = server.server.sockets[0].getsockname()[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w", encoding="ascii") as f:
            f.write(f"{port}\n")
        os.replace(tmp, args.port_file)
    print(f"demo device: Modbus TCP on 127.0.0.1:{port}", file=sys.stderr, flush=True)

    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    try:
        while not stop.is_set():
            try:
                await asyncio.wait_for(stop.wait(), STEP_S)
            except asyncio.TimeoutError:
                simulate(slave, started, pump)
    finally:
        # Connections still open are cut at the end, however the end comes
        # (a second signal cancels this task at once); that is no error
        # worth a line.
        logging.getLogger("pymodbus").setLevel(logging.CRITICAL)
    serving.cancel()
    try:
        await server.shutdown()
    except asyncio.CancelledError:
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=15020)
    parser.add_argument("--port-file")
    args = parser.parse_args()
    try:
        asyncio.run(serve(args))
    except OSError as e:
        print(f"demo device: cannot serve on 127.0.0.1:{args.port}: {e}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
