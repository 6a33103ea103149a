// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/listensocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Sets `length` to the size of the family's own structure, which bind() expects, not that of the
// whole storage. Whatever is not plain IPv4, Any included, takes the IPv6 form.
sockaddr_storage socketAddress(const QHostAddress &address, quint16 port, socklen_t &length) {
    sockaddr_storage storage{};
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto &v4 = reinterpret_cast<sockaddr_in &>(storage);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        v4.sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof v4;
    } else {
        auto &v6 = reinterpret_cast<sockaddr_in6 &>(storage);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        // All zero bytes are the IPv6 wildcard address, so Any listens on every interface.
        const Q_IPV6ADDR bytes =
            address == QHostAddress::Any ? Q_IPV6ADDR{} : address.toIPv6Address();
        std::memcpy(&v6.sin6_addr, &bytes, sizeof bytes);
        v6.sin6_scope_id = address.scopeId().toUInt();
        length = sizeof v6;
    }
    return storage;
}

// Returns a listening descriptor that the caller owns, or -1 with the system's reason in `error`.
int boundSocket(const QHostAddress &address, quint16 port, QString &error) {
    socklen_t length = 0;
    const sockaddr_storage where = socketAddress(address, port, length);
    const int fd = ::socket(where.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    const int yes = 1;
    const int no = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The system's default for IPV6_V6ONLY can be either way; it must be off before bind() for the
    // one socket to take IPv4 clients too.
    if (address == QHostAddress::Any)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&where), length) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        // Read before close(), which may change errno.
        error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

ListenSocket ListenSocket::open(const QHostAddress &address, quint16 port, QString &error) {
    int fd = boundSocket(address, port, error);
    // A machine without IPv6 still serves "any" on IPv4.
    if (fd < 0 && address == QHostAddress::Any)
        fd = boundSocket(QHostAddress::AnyIPv4, port, error);
    // For Any the reason is that of the IPv4 attempt, which overwrote the IPv6 one.
    if (fd < 0) {
        error = QStringLiteral("%1 port %2: %3").arg(address.toString()).arg(port).arg(error);
        return {};
    }
    // Asks the system for the port really bound: with port 0 it picks a free one.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length);
    const quint16 boundPort = bound.ss_family == AF_INET
                                  ? ntohs(reinterpret_cast<const sockaddr_in &>(bound).sin_port)
                                  : ntohs(reinterpret_cast<const sockaddr_in6 &>(bound).sin6_port);
    // A failed IPv6 attempt may have left its reason here although the IPv4 one succeeded.
    error.clear();
    return {fd, boundPort};
}
