#include "peers/Ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>

namespace qr::test {

namespace {

sockaddr_in loopback(quint16 port)
{
    // Port and address are both stored in network byte order.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// Binds the way the servers do (SO_REUSEADDR), so a port that only has
// connections in TIME_WAIT counts as free and a listening one does not.
bool canBind(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in addr = loopback(port);
    const bool ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

int ephemeralLow()
{
    // Reads the first number of the range, e.g. "32768 60999" gives 32768; 32768 is also the
    // fallback when the file cannot be read.
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    int high = 0;
    if (range >> low >> high)
        return low;
    return 32768;
}

} // namespace

quint16 freeTcpPort()
{
    static std::mutex mutex;
    static std::set<quint16> handedOut;
    static std::mt19937 random{std::random_device{}()};

    const std::lock_guard lock(mutex);
    const int first = 10000;
    // With a low end of 32768 the candidates are 10000 through 32767.
    const int last = ephemeralLow() - 1;
    if (last - first >= 1000) {
        std::uniform_int_distribution<int> pick(first, last);
        for (int attempt = 0; attempt < 500; ++attempt) {
            const auto port = static_cast<quint16>(pick(random));
            if (!handedOut.count(port) && canBind(port)) {
                handedOut.insert(port);
                return port;
            }
        }
    }
    // Unusual port range set-up: let the kernel choose.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // A kernel-chosen port is free only at the moment of the check, since the socket is closed
        // before it is returned.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        sockaddr_in addr = loopback(0);
        socklen_t len = sizeof addr;
        quint16 port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
        ::close(fd);
        if (port != 0 && !handedOut.count(port)) {
            handedOut.insert(port);
            return port;
        }
    }
    throw std::runtime_error("no free TCP port on 127.0.0.1");
}

bool tcpPortOpen(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const sockaddr_in addr = loopback(port);
    // A refused or failed connect gives false.
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

} // namespace qr::test
