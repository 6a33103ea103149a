// The whole system on one machine: the unit simulator on a pseudo-terminal, the real
// server started with --start in a prepared working folder, and a clerk terminal
// speaking to the server's TCP port on loopback.
#include "common/codepage.h"
#include "support/stopprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// One customer presses button 1 as soon as the units are on the line.
const QStringList unitOptions{"--console", "--no-sound", "--press", "1"};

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

// The 10-byte settings record: COM1, the TCP port, cut time 100, both volumes 200, each
// call announced once.
QByteArray settingsRecord(quint16 tcpport) {
    QByteArray record(4, '\0');
    record.append(static_cast<char>(tcpport & 0xFF));
    record.append(static_cast<char>(tcpport >> 8));
    record.append(char(100)).append(char(200)).append(char(200)).append(char(1));
    return record;
}

quint16 freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}
} // namespace

class EndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void ticketStatusAndCall();

private:
    void startUnits(const QStringList &options);
    void startServer();
    void connectClerk();
    QByteArray exchange(const QByteArray &request, int replySize);

    QTemporaryDir folder;
    QProcess units;
    QProcess server;
    QTcpSocket clerk;
    QString trace;
    quint16 port = 0;
};

void EndToEnd::init() {
    QVERIFY(folder.isValid());
    trace.clear();
    connect(&units, &QProcess::readyReadStandardOutput, this,
            [this]() { trace += QString::fromUtf8(units.readAllStandardOutput()); });
    port = freeLoopbackPort();
    QVERIFY(port != 0);
    writeFile(folder.filePath("configdata.dat"), settingsRecord(port));
    writeFile(folder.filePath("irodak.txt"),
              textLines({"Kovács Anna", "Szabó Péter", "Tóth Éva", "Nagy Gábor", "Pénztár",
                         "Ügyfélszolgálat", "Információ", "Vezető"}));
    QStringList texts;
    for (int button = 1; button <= 8; ++button)
        texts << QString("Szolgáltatás %1").arg(button) << QString("Sor %1").arg(button);
    texts[0] = "Befizetés";
    texts[1] = "Pénztár";
    texts << "Városháza"
          << "Ügyfélszolgálat"
          << "Köszönjük türelmét!";
    writeFile(folder.filePath("buttontext.txt"), textLines(texts));
}

void EndToEnd::cleanup() {
    clerk.abort();
    stopProcess(server);
    stopProcess(units);
    units.disconnect(this);
    if (QTest::currentTestFailed()) {
        qWarning().noquote() << "units:\n" << trace;
        qWarning().noquote() << "server:\n" << server.readAll();
    }
}

void EndToEnd::startUnits(const QStringList &options) {
    units.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    units.start(UNIT_SIMULATOR_EXECUTABLE, QStringList{"--workdir", folder.path(), "--com", "1",
                                                       "--voice-dir", folder.filePath("voice")} +
                                               options);
    QVERIFY2(units.waitForStarted(5000), qPrintable(units.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(trace.contains("comports.txt in "), 10000);
}

void EndToEnd::startServer() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    server.setProcessEnvironment(environment);
    server.setWorkingDirectory(folder.path());
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(VORENTA_EXECUTABLE, {"--start"});
    QVERIFY2(server.waitForStarted(5000), qPrintable(server.errorString()));
}

void EndToEnd::connectClerk() {
    // The listener opens once the server has started its communication.
    QTRY_VERIFY_WITH_TIMEOUT(
        [this]() {
            clerk.abort();
            clerk.connectToHost(QHostAddress::LocalHost, port);
            return clerk.waitForConnected(500);
        }(),
        20000);
}

// Sends one request and collects its reply, for at most 5 s.
QByteArray EndToEnd::exchange(const QByteArray &request, int replySize) {
    clerk.readAll();
    clerk.write(request);
    QByteArray reply;
    const QDeadlineTimer deadline(5000);
    while (reply.size() < replySize && !deadline.hasExpired() &&
           (clerk.bytesAvailable() > 0 || clerk.waitForReadyRead(int(deadline.remainingTime()))))
        reply += clerk.readAll();
    return reply;
}

void EndToEnd::ticketStatusAndCall() {
    startUnits(unitOptions);
    if (QTest::currentTestFailed())
        return;
    startServer();
    if (QTest::currentTestFailed())
        return;

    // A customer presses button 1: ticket 1 with nobody ahead and the printer's voice
    // codes for 1, on paper with the header lines and the button's two texts.
    const QRegularExpression printed(
        R"(printed ticket +1 button 1 waiting +0, voice codes 31 FF\n((?: {4}.*\n)+))");
    QTRY_VERIFY_WITH_TIMEOUT(printed.match(trace).hasMatch(), 20000);
    const QString paper = printed.match(trace).captured(1);
    for (const QString text : {"Városháza", "Ügyfélszolgálat", "Köszönjük", "Befizetés", "Pénztár",
                               "Várakozók száma: 0"})
        QVERIFY2(paper.contains(text), qPrintable(text + " missing from\n" + paper));

    // Counter 1 asks for its status: no printer fault, next ticket 1, one waiting.
    connectClerk();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(exchange("RS0", 9), QByteArray("ST\0  1  1", 9));

    // Counter 1 takes the next customer: the displays show and announce ticket 1 at
    // counter 1 once the 10 s print pause and the 10 ticks before a new call are over.
    clerk.write("NN0");
    const QRegularExpression called(
        "display call +1 -> counter 1, voice codes 01 03 31 0C 40 07 03 31 50 FF\n");
    QTRY_VERIFY_WITH_TIMEOUT(called.match(trace).hasMatch(), 20000);
    // Its queue is empty now: no next ticket, nobody waiting.
    QCOMPARE(exchange("RS0", 9), QByteArray("ST\0---  0", 9));

    clerk.abort();
    QVERIFY2(stopProcess(server), "the server did not close cleanly");
    QVERIFY2(stopProcess(units), "the units did not close cleanly");
}

QTEST_MAIN(EndToEnd)
#include "tst_endtoend.moc"
