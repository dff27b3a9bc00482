/*
 * Runs a libmodbus TCP server on a loopback port that the system chooses. The constructor builds a
 * register map and a context, listens, reads the port back with getsockname and starts serve on
 * its own thread. serve waits with select on the listener and all clients, accepts new clients and
 * answers one request per readable client, dropping a client whose receive fails. The destructor
 * stops and joins that thread before it closes the sockets and frees the context and map, so the
 * thread never uses them after they are gone.
 */
#include "LibmodbusServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

LibmodbusServer::LibmodbusServer(int registers)
{
    m_mapping = modbus_mapping_new(0, 0, registers, 0);
    m_context = modbus_new_tcp("127.0.0.1", 0);
    // A failed step leaves port 0 and no thread, and error() reports it.
    if (!m_mapping || !m_context)
        return;
    for (int i = 0; i < registers; ++i)
        m_mapping->tab_registers[i] = uint16_t(0x1100 + i);
    m_listener = modbus_tcp_listen(m_context, 4);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (m_listener < 0 || getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    // Port 0 asked the system for a free port; getsockname gives the one it chose.
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

LibmodbusServer::~LibmodbusServer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : m_clients)
        close(fd);
    if (m_listener >= 0)
        close(m_listener);
    if (m_context) {
        // The context still holds the last client socket, which was closed above, so it is
        // detached before modbus_free.
        modbus_set_socket(m_context, -1);
        modbus_free(m_context);
    }
    if (m_mapping)
        modbus_mapping_free(m_mapping);
}

QString LibmodbusServer::error() const
{
    if (!m_mapping || !m_context || m_listener < 0 || m_port == 0)
        return QStringLiteral("libmodbus server: %1").arg(QString::fromLocal8Bit(modbus_strerror(errno)));
    return QString();
}

void LibmodbusServer::serve()
{
    std::vector<uint8_t> query(MODBUS_TCP_MAX_ADU_LENGTH);
    while (!m_stop) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(m_listener, &set);
        int top = m_listener;
        for (int fd : m_clients) {
            FD_SET(fd, &set);
            top = std::max(top, fd);
        }
        // The 20 ms timeout bounds how long a stop request waits before the loop sees m_stop.
        timeval tv{0, 20000};
        if (select(top + 1, &set, nullptr, nullptr, &tv) <= 0)
            continue;
        if (FD_ISSET(m_listener, &set)) {
            // The listener is passed by pointer, so a copy is passed and the member stays as it
            // is.
            int listener = m_listener;
            const int fd = modbus_tcp_accept(m_context, &listener);
            if (fd >= 0)
                m_clients.push_back(fd);
        }
        for (auto it = m_clients.begin(); it != m_clients.end();) {
            if (!FD_ISSET(*it, &set)) {
                ++it;
                continue;
            }
            // One context serves all clients by being pointed at each readable socket in turn.
            modbus_set_socket(m_context, *it);
            const int length = modbus_receive(m_context, query.data());
            if (length > 0)
                modbus_reply(m_context, query.data(), length, m_mapping);
            // A failed receive ends that client: its socket is closed, and erase moves the
            // iterator on.
            if (length < 0) {
                close(*it);
                it = m_clients.erase(it);
            } else {
                ++it;
            }
        }
    }
}
