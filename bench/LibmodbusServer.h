#pragma once

// A libmodbus TCP server on 127.0.0.1 in a thread of its own, the outside
// peer of the benchmark's client and server cases: it serves every client
// that connects, one request per readable client and turn, as libmodbus's
// own many-clients example does. Holding register i holds 0x1100 + i.
#include <QString>

#include <modbus/modbus.h>

#include <atomic>
#include <thread>
#include <vector>

class LibmodbusServer
{
public:
    explicit LibmodbusServer(int registers);
    ~LibmodbusServer();
    LibmodbusServer(const LibmodbusServer &) = delete;
    LibmodbusServer &operator=(const LibmodbusServer &) = delete;

    quint16 port() const { return m_port; }
    // Why it is not serving, "" when it is.
    QString error() const;

private:
    void serve();

    modbus_mapping_t *m_mapping = nullptr;
    modbus_t *m_context = nullptr;
    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<int> m_clients;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
