#!/usr/bin/env python3
"""A Modbus server that nobody on this project wrote (pymodbus), for tests.

    pymodbus_server.py tcp PORT
    pymodbus_server.py rtu DEVICE

Holding registers 0..9 hold 11, 22, ..., 110; coils 0..9 alternate 1, 0.
"""
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.server import StartSerialServer, StartTcpServer


def context():
    store = ModbusSlaveContext(
        di=ModbusSequentialDataBlock(0, [0] * 100),
        co=ModbusSequentialDataBlock(0, [1, 0] * 50),
        hr=ModbusSequentialDataBlock(0, [11 * (i + 1) for i in range(10)] + [0] * 90),
        ir=ModbusSequentialDataBlock(0, [0] * 100),
        zero_mode=True)
    return ModbusServerContext(slaves=store, single=True)


def main():
    kind, where = sys.argv[1], sys.argv[2]
    if kind == "tcp":
        StartTcpServer(context=context(), address=("127.0.0.1", int(where)))
    else:
        StartSerialServer(context=context(), framer=ModbusRtuFramer, port=where,
                          baudrate=19200, bytesize=8, parity="N", stopbits=1)


if __name__ == "__main__":
    main()
