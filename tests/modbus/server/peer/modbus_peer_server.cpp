// An outside Modbus TCP server for the server tests, built on libmodbus: the
// reference whose answers ours are compared with. Listens on 127.0.0.1,
// prints "listening" once it does, and serves one connection after another
// (holding registers 0-99 hold their address) until it is killed or has
// seen no connection for 30 seconds.
//
//   modbus_peer_server PORT
#include <modbus/modbus.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
        return 2;
    }
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", std::atoi(argv[1]));
    modbus_mapping_t *mapping = modbus_mapping_new(16, 16, 100, 10);
    if (!ctx || !mapping)
        return 1;
    for (int i = 0; i < 100; ++i)
        mapping->tab_registers[i] = uint16_t(i);
    int listener = modbus_tcp_listen(ctx, 1);
    if (listener == -1)
        return 1;
    std::printf("listening\n");
    std::fflush(stdout);

    for (;;) {
        pollfd in{listener, POLLIN, 0};
        if (::poll(&in, 1, 30000) <= 0)
            break;
        const int client = modbus_tcp_accept(ctx, &listener);
        if (client == -1)
            break;
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        for (;;) {
            const int rc = modbus_receive(ctx, query);
            if (rc > 0)
                modbus_reply(ctx, query, rc, mapping);
            else if (rc == -1)
                break;
        }
        ::close(client);
    }
    ::close(listener);
    modbus_mapping_free(mapping);
    modbus_free(ctx);
    return 0;
}
