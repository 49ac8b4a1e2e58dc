#!/usr/bin/python3
"""A Modbus TCP device for the korvane tests: pymodbus on 127.0.0.1.

Addresses 0 to 299 of each table exist (zero-based: zero_mode=True, or
pymodbus would shift every address by one); any other address is answered
with exception 02. Start values: coil a is on when a % 3 == 0, discrete
input a when a is odd, holding register a holds 2000 + a, input register a
holds 1000 + a.
"""
import argparse
import asyncio
import os

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartAsyncTcpServer

SIZE = 300


def write_port(path, port):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write(f"{port}\n")
    os.replace(tmp, path)


async def serve(port, port_file):
    slave = ModbusSlaveContext(
        co=ModbusSequentialDataBlock(0, [a % 3 == 0 for a in range(SIZE)]),
        di=ModbusSequentialDataBlock(0, [a % 2 == 1 for a in range(SIZE)]),
        hr=ModbusSequentialDataBlock(0, [2000 + a for a in range(SIZE)]),
        ir=ModbusSequentialDataBlock(0, [1000 + a for a in range(SIZE)]),
        zero_mode=True,
    )
    context = ModbusServerContext(slaves=slave, single=True)
    server = await StartAsyncTcpServer(
        context, address=("127.0.0.1", port), defer_start=True, allow_reuse_address=True
    )
    task = asyncio.create_task(server.serve_forever())
    await server.serving
    write_port(port_file, server.server.sockets[0].getsockname()[1])
    await task


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    asyncio.run(serve(args.port, args.port_file))


if __name__ == "__main__":
    main()
