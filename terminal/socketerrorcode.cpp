/*
 * A single switch turns a Qt socket error into a number, without state or side effects.
 */
#include "terminal/socketerrorcode.h"

int socketErrorCode(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return 10061;
    case QAbstractSocket::RemoteHostClosedError:
        return 10054;
    case QAbstractSocket::HostNotFoundError:
        return 11001;
    case QAbstractSocket::SocketAccessError:
        return 10013;
    case QAbstractSocket::SocketResourceError:
        return 10055;
    case QAbstractSocket::SocketTimeoutError:
        return 10060;
    case QAbstractSocket::NetworkError:
        return 10065;
    case QAbstractSocket::AddressInUseError:
        return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return addressNotAvailableCode;
    default:
        // Qt numbers its errors from -1 for an unknown one upwards in small steps, so these values
        // can't be mistaken for the five-digit codes above.
        return int(error);
    }
}
