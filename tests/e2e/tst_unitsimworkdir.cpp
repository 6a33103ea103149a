// SPDX-License-Identifier: GPL-3.0-or-later
#include <csignal>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The real unit simulator with --workdir: it makes a folder that is missing, writes its
// line into comports.txt, and on a signal puts the file back as it found it.
class TestUnitSimWorkdir : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void putsThePortMapBack_data();
    void putsThePortMapBack();
};

void TestUnitSimWorkdir::putsThePortMapBack_data() {
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<QByteArray>("before"); // empty: no comports.txt
    QTest::addColumn<int>("signal");
    // The nested folder doesn't exist at the start, so the simulator has to make both levels and
    // later take away a port map that was not there before.
    QTest::newRow("missing folder, SIGTERM") << "new/folder" << QByteArray() << SIGTERM;
    QTest::newRow("own port map, SIGINT") << "" << QByteArray("COM1=/dev/ttyUSB0\r\n") << SIGINT;
}

void TestUnitSimWorkdir::putsThePortMapBack() {
    QFETCH(QString, subfolder);
    QFETCH(QByteArray, before);
    QFETCH(int, signal);
    QTemporaryDir scratch;
    // An empty subfolder gives the scratch folder itself, which exists already.
    const QString folder = scratch.filePath(subfolder);
    const QString portMap = QDir(folder).filePath("comports.txt");
    if (!before.isEmpty()) {
        QFile file(portMap);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }

    QProcess units;
    units.start(UNIT_SIMULATOR_EXECUTABLE, {"--console", "--no-sound", "--workdir", folder, "--com",
                                            "1", "--voice-dir", scratch.filePath("voice")});
    QVERIFY(units.waitForStarted());
    const auto portMapContent = [&] {
        QFile file(portMap);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The pseudo-terminal's entry shows that the file has been changed. A signal sent before that
    // could find nothing to put back, and the case would pass without testing it.
    QTRY_VERIFY_WITH_TIMEOUT(portMapContent().contains("COM1=/dev/pts/"), 10000);

    ::kill(pid_t(units.processId()), signal);
    QVERIFY(units.waitForFinished(10000));
    // A process ended by the signal itself would report CrashExit, so NormalExit shows that the
    // simulator handled the signal.
    QCOMPARE(units.exitStatus(), QProcess::NormalExit);
    // portMapContent() is empty for a missing file and for an empty one; this line tells them
    // apart.
    QCOMPARE(QFile::exists(portMap), !before.isEmpty());
    QCOMPARE(portMapContent(), before);
}

QTEST_GUILESS_MAIN(TestUnitSimWorkdir)
#include "tst_unitsimworkdir.moc"
