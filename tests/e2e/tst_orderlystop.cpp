// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM and SIGINT stop the real programs the orderly way at any moment: during
// start-up, with one or more message boxes open, or with none: every box closes, the
// window closes through its normal path (the server writes configdata.dat) and the
// program ends with exit code 0.
#include <csignal>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray lines(int count) {
    QByteArray bytes;
    for (int line = 1; line <= count; ++line)
        bytes += "Sor " + QByteArray::number(line) + "\r\n";
    return bytes;
}

// True once the process has its own handlers for SIGTERM and SIGINT: from then on a
// signal must stop it the orderly way; before, the system ends it.
bool catchesTerminationSignals(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:")) {
            const quint64 caught = line.mid(7).trimmed().toULongLong(nullptr, 16);
            const quint64 wanted = (1ULL << (SIGTERM - 1)) | (1ULL << (SIGINT - 1));
            return (caught & wanted) == wanted;
        }
    return false;
}
} // namespace

class TestOrderlyStop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signalStopsTheProgram_data();
    void signalStopsTheProgram();
};

void TestOrderlyStop::signalStopsTheProgram_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("textFiles");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("signal");

    // Without irodak.txt and buttontext.txt the server opens a box for each at start-up;
    // with --start it shows notices instead, and for a port that does not exist another
    // once its loop runs.
    const QString server = VORENTA_EXECUTABLE;
    const QStringList start{"--start"};
    QTest::newRow("server, start-up, at once") << server << QStringList() << false << 0 << SIGTERM;
    QTest::newRow("server, start-up box open")
        << server << QStringList() << false << 1500 << SIGTERM;
    QTest::newRow("server --start, start-up notices") << server << start << false << 0 << SIGINT;
    QTest::newRow("server --start, notices shown") << server << start << false << 3000 << SIGTERM;
    QTest::newRow("server --start, port notice shown")
        << server << start << true << 2000 << SIGTERM;
    QTest::newRow("server, no box") << server << QStringList() << true << 1500 << SIGINT;
    // Without ipconfig.dat the terminal opens an error box at start-up.
    const QString terminal = TELLAMO_EXECUTABLE;
    QTest::newRow("terminal, start-up, at once")
        << terminal << QStringList() << false << 0 << SIGTERM;
    QTest::newRow("terminal, start-up box open")
        << terminal << QStringList() << false << 1500 << SIGTERM;
    QTest::newRow("terminal, start-up box, SIGINT")
        << terminal << QStringList() << false << 1500 << SIGINT;
}

void TestOrderlyStop::signalStopsTheProgram() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, textFiles);
    QFETCH(int, delay);
    QFETCH(int, signal);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A settings file cut short: the server must write it whole when it stops.
    writeFile(folder.filePath("configdata.dat"), QByteArray(4, '\0'));
    writeFile(folder.filePath("comports.txt"), "COM1=" + folder.filePath("missing").toUtf8());
    if (textFiles) {
        writeFile(folder.filePath("irodak.txt"), lines(8));
        writeFile(folder.filePath("buttontext.txt"), lines(19));
    }

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(catchesTerminationSignals(process.processId()), 10000);
    QTest::qWait(delay);
    QCOMPARE(process.state(), QProcess::Running);

    QElapsedTimer elapsed;
    elapsed.start();
    ::kill(pid_t(process.processId()), signal);
    // Generous for a loaded machine; an idle one stops in a fraction of a second.
    const bool stopped = process.waitForFinished(10000);
    if (!stopped) {
        process.kill();
        process.waitForFinished(5000);
    }
    QVERIFY2(stopped, "the program did not stop");
    qInfo("stopped %lld ms after the signal", elapsed.elapsed());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    if (program == VORENTA_EXECUTABLE) {
        QFile settings(folder.filePath("configdata.dat"));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QCOMPARE(settings.size(), 10);
    }
}

QTEST_GUILESS_MAIN(TestOrderlyStop)
#include "tst_orderlystop.moc"
