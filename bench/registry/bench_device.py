#!/usr/bin/python3
"""A Modbus TCP device for the poll benchmark: pymodbus on 127.0.0.1 with
--registers holding registers (register a holds a % 65536) and --coils coils
(coil a is on when a is odd). Zero-based addresses (zero_mode=True).
Writes the port it listens on to --port-file once it serves.
"""
import argparse
import asyncio
import os

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartAsyncTcpServer


async def serve(args):
    slave = ModbusSlaveContext(
        co=ModbusSequentialDataBlock(0, [a % 2 == 1 for a in range(args.coils)]),
        di=ModbusSequentialDataBlock(0, [False] * 8),
        hr=ModbusSequentialDataBlock(0, [a % 65536 for a in range(args.registers)]),
        ir=ModbusSequentialDataBlock(0, [0] * 8),
        zero_mode=True,
    )
    context = ModbusServerContext(slaves=slave, single=True)
    server = await StartAsyncTcpServer(
        context, address=("127.0.0.1", args.port), defer_start=True, allow_reuse_address=True
    )
    task = asyncio.create_task(server.serve_forever())
    await server.serving
    tmp = args.port_file + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write(f"{server.server.sockets[0].getsockname()[1]}\n")
    os.replace(tmp, args.port_file)
    await task


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--registers", type=int, default=20000)
    parser.add_argument("--coils", type=int, default=2000)
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
