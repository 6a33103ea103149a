// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/kiosk/escposticket.h"
#include "server/kiosk/receiptprinter.h"
#include "support/escposreader.h"
#include "support/server/socketprinter.h"
#include "support/stopprocess.h"

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

// The receipt printer on the real things: a printer's raw port on loopback that answers
// its status or keeps quiet, runs out of paper, refuses and vanishes mid-day; a device
// file; and a raw queue of a CUPS the test starts itself, whose device is a socket the
// test listens on.
class TestReceiptPrinter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void printsOnTheRawPortUnlessItsStatusSaysNo_data();
    void printsOnTheRawPortUnlessItsStatusSaysNo();
    void printerThatRefusesOrVanishesMidDay();
    void printsOnADevice();
    void deviceThatIsGoneIsAFault();
    void printsRawThroughCups();

private:
    // The outcome of one print; none when the printer gave none in time, or another's.
    static std::optional<PrintOutcome> print(ReceiptPrinter &printer, const QByteArray &bytes);
    // Folds a missing answer and a reported fault into one false. Tests that look into the fault
    // call print instead.
    static bool printsTicket(ReceiptPrinter &printer, const QByteArray &bytes) {
        const std::optional<PrintOutcome> outcome = print(printer, bytes);
        return outcome && outcome->printed();
    }
    static PrinterTarget socketTarget(quint16 port);
    // Every ReceiptPrinter in these tests gets these limits. Even added together they make 13300
    // ms, less than the 15000 ms that print waits, so a printer that runs into them can still
    // report its outcome in time.
    const PrinterTiming quick{std::chrono::milliseconds(1000), std::chrono::milliseconds(300),
                              std::chrono::milliseconds(2000), std::chrono::milliseconds(10000)};
};

namespace {
// Port 0 lets the system pick a free number. The probe closes when the function returns, which
// leaves the number free for cupsd to bind.
quint16 freeTcpPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The tests call this again to get the bytes they expect, so the same layout and address must give
// the same ticket each time: nothing in it may depend on the clock or on a counter.
QByteArray sampleTicket() {
    TicketLayout layout;
    layout.ticket = " 42";
    // The accented letters are single bytes, not UTF-8. A hex escape swallows every hex digit
    // after it, so a text where one is followed by a digit or a letter from a to f must be split
    // into two literals.
    layout.buttonTexts = {"Befizet\xE9s", "P\xE9nzt\xE1r"};
    layout.dateTime = "2026-03-05   10:30";
    layout.waiting = " 0";
    return escpos::ticket(layout, QStringLiteral("http://office/ticket?n=42&id=20260305-42"));
}
} // namespace

std::optional<PrintOutcome> TestReceiptPrinter::print(ReceiptPrinter &printer,
                                                      const QByteArray &bytes) {
    // The spy has to exist before the print starts. Its wait counts only signals that arrive while
    // it is waiting, so this relies on done coming later from the event loop and not from inside
    // the print call.
    QSignalSpy done(&printer, &ReceiptPrinter::done);
    printer.print(7, bytes);
    // The outcome carries the number of the job it belongs to. An answer with a number other than
    // 7 counts as none.
    if (!done.wait(15000) || done.first().at(0).toULongLong() != 7)
        return std::nullopt;
    return done.first().at(1).value<PrintOutcome>();
}

// Leaves the kind at its default, whereas the device and CUPS tests set theirs.
PrinterTarget TestReceiptPrinter::socketTarget(quint16 port) {
    PrinterTarget target;
    target.host = QStringLiteral("127.0.0.1");
    target.port = port;
    return target;
}

void TestReceiptPrinter::printsOnTheRawPortUnlessItsStatusSaysNo_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("printed");
    QTest::addColumn<quint8>("prnstatus");
    QTest::newRow("answers its status") << QByteArray("\x12\x12\x12\x12") << true << quint8(0);
    // Silence is not a fault: a printer that never answers the status query still gets the ticket.
    QTest::newRow("keeps quiet") << QByteArray() << true << quint8(0);
    // Differs from the first row only in the last byte, 0x1E instead of 0x12. It is a warning, so
    // the ticket prints and no fault is reported.
    QTest::newRow("paper near its end") << QByteArray("\x12\x12\x12\x1E") << true << quint8(0);
    // From here on the status stops the ticket, and each fault has its own prnstatus value, which
    // the test compares exactly.
    QTest::newRow("paper out") << QByteArray("\x1A\x32\x12\x72") << false << quint8(0x01);
    QTest::newRow("cover open") << QByteArray("\x1A\x16\x12\x12") << false << quint8(0x04);
    QTest::newRow("cutter jammed") << QByteArray("\x1A\x52\x1A\x12") << false << quint8(0x08);
}

void TestReceiptPrinter::printsOnTheRawPortUnlessItsStatusSaysNo() {
    QFETCH(QByteArray, status);
    QFETCH(bool, printed);
    QFETCH(quint8, prnstatus);
    SocketPrinter device;
    // The answer is set before listening, so it is in place when the printer connects.
    device.status = status;
    QVERIFY(device.listen());
    ReceiptPrinter printer(socketTarget(device.port()), quick);
    const std::optional<PrintOutcome> outcome = print(printer, sampleTicket());
    QVERIFY(outcome);
    QCOMPARE(outcome->printed(), printed);
    QCOMPARE(outcome->fault.prnstatus(), prnstatus);
    // The whole ticket, or nothing of it.
    if (printed)
        QVERIFY(device.waitForPrinted(sampleTicket().size(), 2000));
    else
        QTest::qWait(100);
    // When a refusal is expected, the 100 ms pause above gives stray bytes time to arrive; without
    // it an empty buffer would prove little.
    QCOMPARE(device.printed, printed ? sampleTicket() : QByteArray());
}

void TestReceiptPrinter::printerThatRefusesOrVanishesMidDay() {
    SocketPrinter device;
    QVERIFY(device.listen());
    // One ReceiptPrinter lives through the whole test, so it must recover by itself after the
    // refused connection.
    ReceiptPrinter printer(socketTarget(device.port()), quick);
    QVERIFY(printsTicket(printer, sampleTicket()));
    QVERIFY(device.waitForPrinted(sampleTicket().size(), 2000));
    // Unplugged: the connection is refused.
    device.vanish();
    const std::optional<PrintOutcome> refused = print(printer, sampleTicket());
    QVERIFY(refused);
    QVERIFY(!refused->printed());
    QVERIFY(refused->fault.offline);
    // A refused connection gives the same value as the open cover in the status rows; the offline
    // flag and the detail text say more.
    QCOMPARE(refused->fault.prnstatus(), quint8(0x04));
    QVERIFY(!refused->detail.isEmpty());
    // Back on the same port: the next ticket prints, and only it.
    QVERIFY(device.listen(device.port()));
    QVERIFY(printsTicket(printer, sampleTicket()));
    // The buffer keeps the ticket from before the break, hence twice the size. Had the refused
    // ticket been kept and sent later, there would be three.
    QVERIFY(device.waitForPrinted(2 * sampleTicket().size(), 2000));
    QCOMPARE(device.printed, sampleTicket() + sampleTicket());
}

void TestReceiptPrinter::printsOnADevice() {
    QTemporaryDir dir;
    PrinterTarget target;
    target.kind = PrinterTarget::Kind::Device;
    target.path = dir.filePath("lp0");
    // An empty file plays the device. The temporary QFile closes at the end of the statement,
    // before the printer opens the path.
    QFile(target.path).open(QIODevice::WriteOnly);
    ReceiptPrinter printer(target, quick);
    QVERIFY(printsTicket(printer, sampleTicket()));
    QVERIFY(printsTicket(printer, sampleTicket()));
    QFile written(target.path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // One ticket after the other, whole, and read as the printer reads them.
    const QByteArray bytes = written.readAll();
    // The second print must add to the first: opening the path in a way that cuts the file would
    // leave only one ticket.
    QCOMPARE(bytes, sampleTicket() + sampleTicket());
    // The stream is split back into tickets and each is parsed, so the check covers their
    // structure as well as their bytes.
    for (const QByteArray &ticket : EscPosReceipt::tickets(bytes)) {
        QString error;
        QVERIFY2(EscPosReceipt::read(ticket, error), qPrintable(error));
    }
}

void TestReceiptPrinter::deviceThatIsGoneIsAFault() {
    PrinterTarget target;
    target.kind = PrinterTarget::Kind::Device;
    // The folders are missing too, so even an open that creates files fails here.
    target.path = QStringLiteral("/nonexistent/usb/lp0");
    ReceiptPrinter printer(target, quick);
    const std::optional<PrintOutcome> outcome = print(printer, sampleTicket());
    QVERIFY(outcome);
    QVERIFY(!outcome->printed());
    QVERIFY(outcome->fault.offline);
    QVERIFY(!outcome->detail.isEmpty());
}

void TestReceiptPrinter::printsRawThroughCups() {
#ifdef SANITIZED_BUILD
    QSKIP("a real CUPS checks behaviour, not memory: it runs in the normal build");
#endif
    // cupsd is looked for in /usr/sbin only, as that folder is often not in an ordinary user's
    // PATH; lpadmin and lp are searched for in PATH.
    const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin"});
    if (cupsd.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("lpadmin")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("lp")).isEmpty())
        QSKIP("cupsd, lpadmin or lp is not installed (packages cups and cups-client)");
    // QTemporaryDir makes its folder for the owner alone, mode 0700; the permissions set below
    // turn that into 0705.
    QTemporaryDir dir;
    for (const char *folder : {"conf", "spool", "tmp", "cache", "state", "log"})
        QVERIFY(QDir(dir.path()).mkpath(folder));
    // The backend runs as another user, who must reach the folders.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
    // The number is needed before cupsd starts, since its configuration must name the port.
    const quint16 cupsPort = freeTcpPort();
    QFile conf(dir.filePath("conf/cupsd.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // Listens on loopback only and asks for no login, so lpadmin can add the queue without a
    // password prompt.
    conf.write("Listen 127.0.0.1:" + QByteArray::number(cupsPort) +
               "\nLogLevel warn\nWebInterface No\nBrowsing Off\nDefaultAuthType None\n"
               "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
               "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n");
    // Closing writes out the buffered text; cupsd must find both files complete when it starts.
    conf.close();
    QFile files(dir.filePath("conf/cups-files.conf"));
    QVERIFY(files.open(QIODevice::WriteOnly));
    const QByteArray root = dir.path().toLocal8Bit();
    // Everything cupsd writes goes under the temporary folder, apart from the system's own CUPS.
    // Only the programs and data, ServerBin and DataDir, come from the installed package.
    files.write("ServerRoot " + root + "/conf\nRequestRoot " + root + "/spool\nTempDir " + root +
                "/tmp\nCacheDir " + root + "/cache\nStateDir " + root + "/state\nErrorLog " + root +
                "/log/error_log\nAccessLog " + root + "/log/access_log\nPageLog " + root +
                "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                "Sandboxing Relaxed\n");
    files.close();
    QProcess daemon;
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With -f cupsd stays in the foreground, so the process started here is the daemon itself and
    // can be stopped through this object.
    daemon.start(cupsd, {"-f", "-c", dir.filePath("conf/cupsd.conf"), "-s",
                         dir.filePath("conf/cups-files.conf")});
    QVERIFY(daemon.waitForStarted());
    // A failed QVERIFY returns from the function at once, and the guard stops cupsd on that path
    // too. It is declared after the process, so it runs while that object still exists.
    const auto stopDaemon = qScopeGuard([&daemon] { stopProcess(daemon); });
    const QByteArray server = "127.0.0.1:" + QByteArray::number(cupsPort);
    // Child processes inherit this, so lpadmin and lp talk to the cupsd started here and not to
    // the system's.
    qputenv("CUPS_SERVER", server);
    SocketPrinter device;
    device.status.clear(); // a printer behind CUPS is only written
    QVERIFY(device.listen());
    // The queue appears once cupsd listens.
    int added = -1;
    // Up to 50 tries with 100 ms before each, so cupsd gets at least 5 seconds to come up.
    // Starting from -1 makes the loop run at least once.
    for (int attempt = 0; attempt < 50 && added != 0; ++attempt) {
        QTest::qWait(100);
        // The order matters: after -p, -E enables the queue and lets it accept jobs, while before
        // it the same letter asks for encryption. The raw model keeps CUPS from filtering the
        // bytes.
        added = QProcess::execute(QStringLiteral("lpadmin"),
                                  {"-p", "kioszk", "-E", "-v",
                                   QStringLiteral("socket://127.0.0.1:%1").arg(device.port()), "-m",
                                   "raw"});
    }
    QCOMPARE(added, 0);
    PrinterTarget target;
    target.kind = PrinterTarget::Kind::Cups;
    target.queue = QStringLiteral("kioszk");
    ReceiptPrinter printer(target, quick);
    const std::optional<PrintOutcome> outcome = print(printer, sampleTicket());
    QVERIFY(outcome);
    QVERIFY2(outcome->printed(), qPrintable(outcome->detail));
    // Raw: the bytes reach the printer exactly as sent.
    QVERIFY(device.waitForPrinted(sampleTicket().size(), 15000));
    QCOMPARE(device.printed, sampleTicket());
    // A queue CUPS does not know is lp's refusal, said as a fault.
    target.queue = QStringLiteral("nincs_ilyen");
    // Only the queue name differs from the print that worked, and cupsd is still running, so the
    // refusal can be put down to the name.
    ReceiptPrinter missing(target, quick);
    const std::optional<PrintOutcome> refused = print(missing, sampleTicket());
    QVERIFY(refused);
    QVERIFY(!refused->printed());
    QVERIFY(refused->fault.offline);
    QVERIFY2(!refused->detail.isEmpty(), "lp's message is kept for the log");
    // The variable belongs to the whole process and would otherwise outlast this test.
    qunsetenv("CUPS_SERVER");
}

// Runs on a QCoreApplication: the event loop that signals and sockets need is there, but no
// display is required.
QTEST_GUILESS_MAIN(TestReceiptPrinter)
#include "tst_receiptprinter.moc"
