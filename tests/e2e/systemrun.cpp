// SPDX-License-Identifier: GPL-3.0-or-later
#include "systemrun.h"

#include "common/codepage.h"
#include "support/ipconfigfile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpServer>
#include <QtTest>

namespace systemrun {
namespace {
// Gives end-to-end tests their working folder, their running programs and a clerk's TCP link. The
// free functions write the input files and launch processes; SystemFixture strings them together:
// setUp() picks a port and fills the folder, then startOffice() runs the units, the server and the
// clerk in that order. What the units print gathers in `trace`, which the waits and callsOf()
// search. The checks are QtTest macros, which on failure return only from the function they stand
// in, so callers look at currentTestFailed() before going on.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray textLines(const QStringList &lines) {
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += toCodepage(line) + "\r\n";
    return bytes;
}

// The port goes in low byte first: 5000 is 0x1388, stored as 0x88 then 0x13. With the four zero
// bytes before it and the four single-byte values after, the record is 10 bytes long.
QByteArray settingsRecord(quint16 tcpport) {
    QByteArray record(4, '\0');
    record.append(static_cast<char>(tcpport & 0xFF));
    record.append(static_cast<char>(tcpport >> 8));
    record.append(char(100)).append(char(200)).append(char(200)).append(char(1));
    return record;
}
} // namespace

// Listening on port 0 lets the system choose. The probe closes on return, so the port is not
// reserved: two calls may give the same number until one of them is bound.
quint16 freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

void prepareServerFolder(const QString &folder, quint16 tcpport) {
    const QDir dir(folder);
    writeFile(dir.filePath("configdata.dat"), settingsRecord(tcpport));
    writeFile(dir.filePath("irodak.txt"),
              textLines({"Kovács Anna", "Szabó Péter", "Tóth Éva", "Nagy Gábor", "Pénztár",
                         "Ügyfélszolgálat", "Információ", "Vezető"}));
    QStringList texts;
    for (int button = 1; button <= 8; ++button)
        texts << QString("Szolgáltatás %1").arg(button) << QString("Sor %1").arg(button);
    // Each button has two entries, button n at 2(n-1) and the one after, so these two replace
    // button 1's. With the three lines added below, the list has 19.
    texts[0] = "Befizetés";
    texts[1] = "Pénztár";
    texts << "Városháza"
          << "Ügyfélszolgálat"
          << "Köszönjük türelmét!";
    writeFile(dir.filePath("buttontext.txt"), textLines(texts));
}

void startServer(QProcess &server, const QString &folder, const QStringList &environment,
                 const QStringList &arguments) {
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert("QT_QPA_PLATFORM", "offscreen");
    // Only the first '=' splits, so "A=b=c" sets A to "b=c". Coming after the platform line, an
    // entry can override it too.
    for (const QString &variable : environment)
        variables.insert(variable.section('=', 0, 0), variable.section('=', 1));
    server.setProcessEnvironment(variables);
    server.setWorkingDirectory(folder);
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(VORENTA_EXECUTABLE, QStringList{"--start"} + arguments);
    QVERIFY2(server.waitForStarted(5000), qPrintable(server.errorString()));
}

void startTerminal(QProcess &terminal, const QString &program, const QString &folder,
                   quint16 tcpport, int counter, const QString &platform) {
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeIpconfigFile(folder, "127.0.0.1", tcpport, counter));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", platform);
    terminal.setProcessEnvironment(environment);
    terminal.setWorkingDirectory(folder);
    terminal.setProcessChannelMode(QProcess::ForwardedChannels);
    terminal.start(program, {});
    QVERIFY2(terminal.waitForStarted(5000), qPrintable(terminal.errorString()));
}

QByteArray exchange(QTcpSocket &clerk, const QByteArray &request, int replySize, int timeoutMs) {
    // Drops bytes left from earlier traffic, which would otherwise count towards this reply.
    clerk.readAll();
    clerk.write(request);
    QByteArray reply;
    const QDeadlineTimer deadline(timeoutMs);
    // Buffered bytes are tested first, as waitForReadyRead() waits for new ones. The result may be
    // shorter than `replySize` after a timeout or disconnect, or longer if more arrived at once.
    while (reply.size() < replySize && !deadline.hasExpired() &&
           (clerk.bytesAvailable() > 0 || clerk.waitForReadyRead(int(deadline.remainingTime()))))
        reply += clerk.readAll();
    return reply;
}

} // namespace systemrun

void SystemFixture::setUp() {
    QVERIFY(folder.isValid());
    trace.clear();
    serverOutput.clear();
    connect(&units, &QProcess::readyReadStandardOutput, this,
            [this]() { trace += QString::fromUtf8(units.readAllStandardOutput()); });
    port = systemrun::freeLoopbackPort();
    QVERIFY(port != 0);
    systemrun::prepareServerFolder(folder.path(), port);
}

void SystemFixture::tearDown() {
    clerk.abort();
    stopProcess(server);
    stopProcess(units);
    // Pairs with the connect in setUp(); without it each further test on this object would add
    // another connection.
    units.disconnect(this);
    if (QTest::currentTestFailed()) {
        qWarning().noquote() << "units:\n" << trace;
        qWarning().noquote() << "server:\n" << serverOutput + server.readAll();
    }
}

void SystemFixture::startUnits(const QStringList &options) {
    // The trace may hold an earlier run of the units already.
    const qsizetype from = trace.size();
    units.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    units.start(UNIT_SIMULATOR_EXECUTABLE, QStringList{"--workdir", folder.path(), "--com", "1",
                                                       "--voice-dir", folder.filePath("voice")} +
                                               options);
    QVERIFY2(units.waitForStarted(5000), qPrintable(units.errorString()));
    // Searching from `from` keeps an earlier run's line from ending the wait at once.
    QTRY_VERIFY_WITH_TIMEOUT(trace.indexOf("comports.txt in ", from) >= 0, 10000);
}

bool SystemFixture::connectClerk() {
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        clerk.abort();
        clerk.connectToHost(QHostAddress::LocalHost, port);
        if (clerk.waitForConnected(500)) {
            clerk.setSocketOption(QAbstractSocket::LowDelayOption, 1);
            return true;
        }
        // A refused connection fails at once, so this pause spaces the tries, and it runs the
        // event loop so the trace keeps filling.
        QTest::qWait(200);
    }
    return false;
}

void SystemFixture::startOffice(const QStringList &unitOptions) {
    startUnits(unitOptions);
    if (QTest::currentTestFailed())
        return;
    systemrun::startServer(server, folder.path());
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(connectClerk(), "the server's listener did not open");
    QTRY_VERIFY_WITH_TIMEOUT(
        trace.contains(QRegularExpression(QStringLiteral("^printed ticket "),
                                          QRegularExpression::MultilineOption)),
        20000);
}

QList<int> SystemFixture::callsOf(int ticket) const {
    // The spaces before the number and " ->" after it bound the ticket, so 1 does not match a call
    // of 11.
    const QRegularExpression call(QStringLiteral("display call +%1 -> counter (\\d)").arg(ticket));
    QList<int> counters;
    for (auto it = call.globalMatch(trace); it.hasNext();)
        counters << it.next().captured(1).toInt();
    return counters;
}
