#!/usr/bin/python3
"""A Modbus TCP device for the korvane tests: pymodbus on 127.0.0.1, or with
--serial a Modbus RTU device on a serial port (one end of a socat pair).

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
from pymodbus.server import StartAsyncSerialServer, StartAsyncTcpServer
from pymodbus.transaction import ModbusRtuFramer

SIZE = 300


def write_port(path, port):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write(f"{port}\n")
    os.replace(tmp, path)


def make_context():
    slave = ModbusSlaveContext(
        co=ModbusSequentialDataBlock(0, [a % 3 == 0 for a in range(SIZE)]),
        di=ModbusSequentialDataBlock(0, [a % 2 == 1 for a in range(SIZE)]),
        hr=ModbusSequentialDataBlock(0, [2000 + a for a in range(SIZE)]),
        ir=ModbusSequentialDataBlock(0, [1000 + a for a in range(SIZE)]),
        zero_mode=True,
    )
    return ModbusServerContext(slaves=slave, single=True)


async def serve_serial(device, ready_file):
    server = await StartAsyncSerialServer(
        make_context(), framer=ModbusRtuFramer, port=device, baudrate=9600, defer_start=True
    )
    await server.start()
    write_port(ready_file, 0)
    await asyncio.Event().wait()


async def serve(port, port_file):
    server = await StartAsyncTcpServer(
        make_context(), address=("127.0.0.1", port), defer_start=True, allow_reuse_address=True
    )
    task = asyncio.create_task(server.serve_forever())
    await server.serving
    write_port(port_file, server.server.sockets[0].getsockname()[1])
    await task


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--serial")
    args = parser.parse_args()
    if args.serial:
        asyncio.run(serve_serial(args.serial, args.port_file))
    else:
        asyncio.run(serve(args.port, args.port_file))


if __name__ == "__main__":
    main()
