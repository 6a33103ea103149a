// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/socketerrors.h"

#include <QtTest>

// The one map of socket errors that the server and the terminal share; the codes are
// the Windows Sockets numbers of the same failures.
class TestSocketErrors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mapsToWindowsSocketsCodes_data();
    void mapsToWindowsSocketsCodes();
    void buildsTheListenerBoxText();
};

// Each row pairs a Qt error with the number and the call name expected for it. Qt reports one
// error for a whole group of failures and does not say which call failed, so the name is fixed for
// each error.
void TestSocketErrors::mapsToWindowsSocketsCodes_data() {
    using E = QAbstractSocket;
    QTest::addColumn<QAbstractSocket::SocketError>("error");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("api");
    // The plain literals fit the QString column because Qt Test turns a `const char *` in a row
    // into a QString.
    QTest::newRow("refused: WSAECONNREFUSED") << E::ConnectionRefusedError << 10061 << "connect";
    // Qt's "remote host closed" is expected as a connection reset seen while receiving.
    QTest::newRow("reset: WSAECONNRESET") << E::RemoteHostClosedError << 10054 << "recv";
    QTest::newRow("no such host: WSAHOST_NOT_FOUND")
        << E::HostNotFoundError << 11001 << "gethostbyname";
    QTest::newRow("access: WSAEACCES") << E::SocketAccessError << 10013 << "bind";
    QTest::newRow("no buffers: WSAENOBUFS") << E::SocketResourceError << 10055 << "socket";
    QTest::newRow("timed out: WSAETIMEDOUT") << E::SocketTimeoutError << 10060 << "recv";
    QTest::newRow("message too long: WSAEMSGSIZE") << E::DatagramTooLargeError << 10040 << "send";
    QTest::newRow("no route: WSAEHOSTUNREACH") << E::NetworkError << 10065 << "connect";
    QTest::newRow("in use: WSAEADDRINUSE") << E::AddressInUseError << 10048 << "bind";
    QTest::newRow("not available: WSAEADDRNOTAVAIL")
        << E::SocketAddressNotAvailableError << 10049 << "bind";
    QTest::newRow("unsupported: WSAEAFNOSUPPORT")
        << E::UnsupportedSocketOperationError << 10045 << "listen";
    QTest::newRow("would block: WSAEWOULDBLOCK") << E::TemporaryError << 10035 << "accept";
    // The code expected for an error that Qt itself cannot name.
    QTest::newRow("anything else: WSAEINVAL") << E::UnknownSocketError << 10022 << "listen";
}

// Code and call name come from the same lookup and are checked together, since the message text
// uses both.
void TestSocketErrors::mapsToWindowsSocketsCodes() {
    QFETCH(QAbstractSocket::SocketError, error);
    QFETCH(int, code);
    QFETCH(QString, api);
    const SocketFailure failure = socketFailure(error);
    QCOMPARE(failure.code, code);
    QCOMPARE(failure.api, api);
}

// The caller supplies the description, while the number and the call name come from the error:
// AddressInUseError gives 10048 and 'bind', as in the table above.
void TestSocketErrors::buildsTheListenerBoxText() {
    QCOMPARE(socketErrorMessage(QAbstractSocket::AddressInUseError,
                                QStringLiteral("The bound address is already in use")),
             QStringLiteral("Windows socket error: The bound address is already in use (10048), "
                            "on API 'bind'."));
}

QTEST_MAIN(TestSocketErrors)
#include "tst_socketerrors.moc"
