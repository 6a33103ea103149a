#pragma once

#include <QAbstractSocket>

// The number the log shows for a socket error. The common failures get the Winsock
// numbers the support staff know (10061 connection refused, 10054 reset, 10060 timed
// out, ...); any other error shows Qt's own error number.
int socketErrorCode(QAbstractSocket::SocketError error);

// The number shown when the settings name no server: the host is not a dotted IPv4
// address, or the port lies outside 1 to 65535 (Winsock's "address not available").
inline constexpr int addressNotAvailableCode = 10049;
