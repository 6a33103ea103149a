// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/socketerrors.h"

// Turns Qt's socket errors into a Windows Sockets code and a call name, which socketErrorMessage
// then combines with the caller's system text. The call name is fixed for each error and not
// observed: a timeout is reported on "recv" whichever operation timed out.
SocketFailure socketFailure(QAbstractSocket::SocketError error) {
    using E = QAbstractSocket::SocketError;
    switch (error) {
    case E::ConnectionRefusedError:
        return {10061, QStringLiteral("connect")};
    case E::RemoteHostClosedError:
        return {10054, QStringLiteral("recv")};
    case E::HostNotFoundError:
        return {11001, QStringLiteral("gethostbyname")};
    case E::SocketAccessError:
        return {10013, QStringLiteral("bind")};
    case E::SocketResourceError:
        return {10055, QStringLiteral("socket")};
    case E::SocketTimeoutError:
        return {10060, QStringLiteral("recv")};
    case E::DatagramTooLargeError:
        return {10040, QStringLiteral("send")};
    case E::NetworkError:
        // Qt reports an unreachable host or network as this error.
        return {10065, QStringLiteral("connect")};
    // Several failures share the name "bind", so only the code tells them apart: 10048 here, 10049
    // for an unavailable address, 10013 for denied access.
    case E::AddressInUseError:
        return {10048, QStringLiteral("bind")};
    case E::SocketAddressNotAvailableError:
        return {10049, QStringLiteral("bind")};
    case E::UnsupportedSocketOperationError:
        return {10045, QStringLiteral("listen")};
    case E::TemporaryError:
        return {10035, QStringLiteral("accept")};
    // Errors without a case of their own, UnknownSocketError among them, end here, so a caller
    // gets a filled pair for any value.
    default:
        // Invalid argument: the Windows Sockets code for a request the socket refuses.
        return {10022, QStringLiteral("listen")};
    }
}

// A refused connection with the system text "Connection refused" reads: Windows socket error:
// Connection refused (10061), on API 'connect'.
QString socketErrorMessage(QAbstractSocket::SocketError error, const QString &systemText) {
    const SocketFailure failure = socketFailure(error);
    return QStringLiteral("Windows socket error: %1 (%2), on API '%3'.")
        .arg(systemText)
        .arg(failure.code)
        .arg(failure.api);
}
