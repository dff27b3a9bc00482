// Build step: writes the header that tells the loader which CRC-16/MODBUS the
// metrology library file must have.
#include "modbus/modbuscrc.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LIBRARY HEADER\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const quint16 crc = ModbusCrc::compute(bytes.data(), qint64(bytes.size()));

    char text[96];
    std::snprintf(text, sizeof text, "#pragma once\n#define KSILON_TESMAR_CRC 0x%04X\n", unsigned(crc));
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    return out ? 0 : 1;
}
