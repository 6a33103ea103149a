// SPDX-License-Identifier: GPL-3.0-or-later
// An office's first day on the real programs: a server started unattended on a PC whose
// serial port is missing serves the clerks with no box waiting and says what to do, and
// a clerk terminal started before the server, or left running while the server
// restarts, connects by itself.
#include "systemrun.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
// True when process `pid` holds an established TCP connection to loopback port `port`.
bool connectedTo(qint64 pid, quint16 port) {
    QSet<QByteArray> sockets;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.contains(QStringLiteral("socket:[")))
            sockets.insert(target.section('[', 1).chopped(1).toLatin1());
    }
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray remote = ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local remote state ... uid timeout inode
        if (fields.size() > 9 && fields[2].endsWith(remote) && fields[3] == "01" &&
            sockets.contains(fields[9]))
            return true;
    }
    return false;
}
} // namespace

class FirstDay : public SystemFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() {
        stopProcess(terminal);
        tearDown();
    }
    void unattendedStartWithoutSerialPortServesClerks();
    void terminalConnectsOnceTheServerIsUp();
    void consoleGetsItsOwnCharacterSet_data();
    void consoleGetsItsOwnCharacterSet();

private:
    QProcess terminal;
};

// The menu's --start on a PC whose COM1 does not exist (a USB adapter is not /dev/ttyS0),
// in a folder without the text files: the clerk is answered, no box waits for a click,
// and the standard error says once which device failed and what to write into
// comports.txt, and which files are missing.
void FirstDay::unattendedStartWithoutSerialPortServesClerks() {
    QFile comports(folder.filePath("comports.txt"));
    QVERIFY(comports.open(QIODevice::WriteOnly));
    comports.write("COM1=" + folder.filePath("ttyUSB0").toUtf8() + "\r\n");
    comports.close();
    // The text files are missing too, as in a folder made by hand.
    QVERIFY(QFile::remove(folder.filePath("irodak.txt")));
    QVERIFY(QFile::remove(folder.filePath("buttontext.txt")));
    systemrun::startServer(server, folder.path());
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(connectClerk(), "the server's listener did not open");
    QCOMPARE(systemrun::exchange(clerk, "RS0", 9), QByteArray("ST\0---  0", 9));
    // The cycle has tried the port at several ticks by the time the notice is there.
    QTRY_VERIFY_WITH_TIMEOUT(server.peek(1 << 16).contains("nem nyitható meg"), 10000);
    QTest::qWait(1000);
    QCOMPARE(systemrun::exchange(clerk, "RS0", 9), QByteArray("ST\0---  0", 9));
    const QString output = QString::fromUtf8(server.readAll());
    serverOutput += output;
    QCOMPARE(output.count("nem nyitható meg"), 1);
    QVERIFY2(output.contains("COM1 (" + folder.filePath("ttyUSB0") + ")"), qPrintable(output));
    QVERIFY2(output.contains("COM1=/dev/ttyUSB0") && output.contains("nincs ilyen eszköz"),
             qPrintable(output));
    QVERIFY2(!output.contains("Box waiting for a click"), qPrintable(output));
    for (const QString file : {"irodak.txt", "buttontext.txt"})
        QVERIFY2(output.contains("Cannot open file " + folder.filePath(file) + "."),
                 qPrintable(output));
}

// PCs boot in any order: a terminal started before the server connects once the server
// is up, and again after the server restarts, with nobody pressing "Csatalkozás".
void FirstDay::terminalConnectsOnceTheServerIsUp() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("checks the terminal's timing, not memory safety; runs in the normal build");
#endif
    systemrun::startTerminal(terminal, TELLAMO_EXECUTABLE, folder.filePath("terminal1"), port, 0,
                             QStringLiteral("offscreen"));
    if (QTest::currentTestFailed())
        return;

    // Its first attempts fail (1 s, then 2 s, 4 s apart) while the server is down.
    QTest::qWait(3000);
    QVERIFY(!connectedTo(terminal.processId(), port));
    systemrun::startServer(server, folder.path());
    if (QTest::currentTestFailed())
        return;
    // The next attempts come at most 4 s apart by now.
    QTRY_VERIFY_WITH_TIMEOUT(connectedTo(terminal.processId(), port), 15000);

    // The server restarts: the terminal finds it again, from 1 s on.
    QVERIFY2(stopProcess(server), "the server did not close cleanly");
    serverOutput += QString::fromUtf8(server.readAll());
    QTRY_VERIFY_WITH_TIMEOUT(!connectedTo(terminal.processId(), port), 5000);
    systemrun::startServer(server, folder.path());
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(connectedTo(terminal.processId(), port), 15000);
    QCOMPARE(terminal.state(), QProcess::Running);
}

void FirstDay::consoleGetsItsOwnCharacterSet_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("help");
    QTest::addColumn<QByteArray>("noHome");
    // "Kommunikáció inddítása" in the help, and the refusal of --user-data without HOME.
    QTest::newRow("UTF-8") << "C.UTF-8"
                           << QByteArray("Kommunik\xc3\xa1"
                                         "ci\xc3\xb3")
                           << QByteArray("HOME k\xc3\xb6rnyezeti v\xc3\xa1ltoz\xc3\xb3");
    QTest::newRow("Latin-2") << "hu_HU.ISO-8859-2"
                             << QByteArray("Kommunik\xe1"
                                           "ci\xf3")
                             << QByteArray("HOME k\xf6rnyezeti v\xe1ltoz\xf3");
}

// A Latin-2 console gets Latin-2, a UTF-8 one UTF-8; and a session without HOME is told
// so instead of a data folder "//.local/share/vorenta".
void FirstDay::consoleGetsItsOwnCharacterSet() {
    QFETCH(QString, locale);
    QFETCH(QByteArray, help);
    QFETCH(QByteArray, noHome);
    QProcessEnvironment environment;
    environment.insert("PATH", qEnvironmentVariable("PATH"));
    environment.insert("LC_ALL", locale);
    if (locale.contains("ISO-8859-2")) {
        // The locale made for this test only, as the system may not have it generated.
        const QString locales = folder.filePath("locales");
        QVERIFY(QDir().mkpath(locales));
        if (QProcess::execute("localedef", {"-i", "hu_HU", "-f", "ISO-8859-2",
                                            QDir(locales).filePath(locale)}) != 0)
            QSKIP("localedef cannot make the hu_HU.ISO-8859-2 locale here");
        environment.insert("LOCPATH", locales);
        // A sanitized build reads its options from the environment given here, and the C
        // library keeps memory of its own for a LOCPATH locale.
        environment.insert("LSAN_OPTIONS", "suppressions=" LOCALE_LEAKS_SUPPRESSIONS);
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(VORENTA_EXECUTABLE, {"--help"});
    QVERIFY(program.waitForFinished(10000));
    const QByteArray helpText = program.readAllStandardOutput();
    QVERIFY2(helpText.contains(help), helpText.constData());

    program.start(VORENTA_EXECUTABLE, {"--user-data", "--report"});
    QVERIFY(program.waitForFinished(10000));
    const QByteArray refusal = program.readAllStandardError();
    QCOMPARE(program.exitCode(), 2);
    QVERIFY2(refusal.contains(noHome), refusal.constData());
    QVERIFY(!refusal.contains("//"));
}

QTEST_MAIN(FirstDay)
#include "tst_firstday.moc"
