// An outside Modbus master for the server tests, built on libmodbus: sends
// each request PDU given in hex as a raw request and prints the answer's PDU
// in hex, one line each ("error: ..." when none came). libmodbus sizes only
// the answers of the common codes, so the answer is read here off its
// socket: by the MBAP length on TCP, until the CRC closes the frame on RTU.
//
//   modbus_peer_client tcp HOST PORT UNIT PDU...
//   modbus_peer_client rtu DEVICE BAUD UNIT PDU...
#include <modbus/modbus.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> fromHex(const char *hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        const char pair[3] = {hex[i], hex[i + 1], 0};
        bytes.push_back(uint8_t(std::strtoul(pair, nullptr, 16)));
    }
    return bytes;
}

uint16_t crc16(const uint8_t *data, size_t size)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

// Whether the bytes so far form a whole answer.
bool complete(bool tcp, const std::vector<uint8_t> &adu)
{
    if (tcp)
        return adu.size() >= 7 && adu.size() >= size_t(6 + (adu[4] << 8 | adu[5]));
    if (adu.size() < 5)
        return false;
    const uint16_t crc = crc16(adu.data(), adu.size() - 2);
    return adu[adu.size() - 2] == (crc & 0xFF) && adu[adu.size() - 1] == (crc >> 8);
}

// Reads one answer within three seconds; empty when none came whole.
std::vector<uint8_t> readAnswer(int fd, bool tcp)
{
    std::vector<uint8_t> adu;
    for (int waited = 0; waited < 3000 && !complete(tcp, adu); waited += 10) {
        pollfd in{fd, POLLIN, 0};
        if (::poll(&in, 1, 10) <= 0)
            continue;
        uint8_t chunk[512];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return {};
        adu.insert(adu.end(), chunk, chunk + n);
    }
    return complete(tcp, adu) ? adu : std::vector<uint8_t>{};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s tcp HOST PORT UNIT PDU... | rtu DEVICE BAUD UNIT PDU...\n", argv[0]);
        return 2;
    }
    const bool tcp = std::strcmp(argv[1], "tcp") == 0;
    modbus_t *ctx = tcp ? modbus_new_tcp(argv[2], std::atoi(argv[3]))
                        : modbus_new_rtu(argv[2], std::atoi(argv[3]), 'N', 8, 1);
    if (!ctx) {
        std::fprintf(stderr, "cannot create context: %s\n", modbus_strerror(errno));
        return 1;
    }
    const int unit = std::atoi(argv[4]);
    modbus_set_slave(ctx, unit);
    modbus_set_response_timeout(ctx, 3, 0);
    if (modbus_connect(ctx) == -1) {
        std::fprintf(stderr, "cannot connect: %s\n", modbus_strerror(errno));
        modbus_free(ctx);
        return 1;
    }

    const int header = modbus_get_header_length(ctx);
    const int trailer = tcp ? 0 : 2;
    for (int i = 5; i < argc; ++i) {
        std::vector<uint8_t> request = fromHex(argv[i]);
        request.insert(request.begin(), uint8_t(unit));
        if (modbus_send_raw_request(ctx, request.data(), int(request.size())) == -1) {
            std::printf("error: %s\n", modbus_strerror(errno));
            continue;
        }
        const std::vector<uint8_t> answer = readAnswer(modbus_get_socket(ctx), tcp);
        if (answer.empty()) {
            std::printf("error: no whole answer\n");
            modbus_flush(ctx);
            continue;
        }
        std::string hex;
        for (int k = header; k < int(answer.size()) - trailer; ++k) {
            char byte[3];
            std::snprintf(byte, sizeof byte, "%02x", answer[k]);
            hex += byte;
        }
        std::printf("%s\n", hex.c_str());
    }
    std::fflush(stdout);
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}
