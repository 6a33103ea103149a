// SPDX-License-Identifier: GPL-3.0-or-later
// A Tellamo built as it was before counters could serve several services, clicked on a
// virtual display against today's server: its four commands work as they did from a
// counter that serves only its own service, and from a counter that serves two its
// "Következő ügyfél" takes the oldest customer of both. The old terminal is built from
// the repository's history into the build folder once and reused after.
#include "common/terminalprotocol.h"
#include "support/stopprocess.h"
#include "systemrun.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {
// The last commit whose terminal knew nothing of counters serving several services.
const QString oldCommit = QStringLiteral("943a36a");

// Runs a program to its end; its output on failure.
bool run(const QString &program, const QStringList &arguments, QString &output,
         const QString &stdoutFile = {}) {
    QProcess process;
    if (stdoutFile.isEmpty())
        process.setProcessChannelMode(QProcess::MergedChannels);
    else
        process.setStandardOutputFile(stdoutFile);
    process.start(program, arguments);
    const bool ended = process.waitForFinished(240000);
    output = QString::fromLocal8Bit(process.readAll());
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
} // namespace

class OldTerminal : public SystemFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { setUp(); }
    void cleanup();
    void oldTerminalWorksAgainstTheRoutingServer();

private:
    // Starts the old terminal at the counter and waits for its window and its link.
    void startTerminal(int counter);
    // A left click at a point of the terminal's window, given as the form places its
    // widgets: below the menu bar, whose height the point's middle allows for.
    void click(int x, int y);
    void clickKey(int index) { click(16 + 56 * (index % 3) + 25, 80 + 56 * (index / 3) + 25); }
    void clickCommand(int row) { click(184 + 76, 80 + 56 * row + 25); }
    // The calling events of the day as "kind ticket counter", in order.
    QStringList callingEvents() const;

    QString oldTellamo;
    QProcess terminal;
    QString window;
};

void OldTerminal::initTestCase() {
#ifdef SANITIZED_BUILD
    QSKIP("skipped: an old terminal against the new server is a matter of behaviour, built and "
          "run in the normal build; the protocol's own tests run under the sanitizers");
#endif
    QString output;
    if (!run("git", {"-C", SOURCE_DIR, "cat-file", "-e", oldCommit + "^{commit}"}, output))
        QSKIP(qPrintable("skipped: the repository has no commit " + oldCommit +
                         " (a shallow clone or no git) to build the old terminal from"));
    const QDir build(OLD_TERMINAL_DIR);
    const QString source = build.filePath("src");
    if (!QFileInfo::exists(QDir(source).filePath("CMakeLists.txt"))) {
        QVERIFY(QDir().mkpath(source));
        const QString archive = build.filePath("old.tar");
        QVERIFY2(run("git", {"-C", SOURCE_DIR, "archive", "-o", archive, oldCommit}, output),
                 qPrintable(output));
        QVERIFY2(run("tar", {"-xf", archive, "-C", source}, output), qPrintable(output));
        QFile::remove(archive);
    }
    const QString binary = build.filePath("build");
    if (!QFileInfo::exists(QDir(binary).filePath("build.ninja")))
        QVERIFY2(run("cmake",
                     {"-S", source, "-B", binary, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"},
                     output),
                 qPrintable(output));
    QVERIFY2(run("cmake", {"--build", binary, "--target", "Tellamo", "-j", "2"}, output),
             qPrintable(output));
    oldTellamo = QDir(binary).filePath("terminal/Tellamo");
    QVERIFY(QFileInfo(oldTellamo).isExecutable());
}

void OldTerminal::cleanup() {
    stopProcess(terminal);
    tearDown();
}

void OldTerminal::startTerminal(int counter) {
    systemrun::startTerminal(terminal, oldTellamo,
                             folder.filePath(QStringLiteral("terminal%1").arg(counter)), port,
                             counter, QStringLiteral("xcb"));
    if (QTest::currentTestFailed())
        return;
    QString output;
    QVERIFY2(run("timeout",
                 {"20", "xdotool", "search", "--sync", "--onlyvisible", "--pid",
                  QString::number(terminal.processId())},
                 output),
             qPrintable(output));
    window = output.section('\n', 0, 0).trimmed();
    // Connected, it shows the call panel and asks for its status every second.
    QTest::qWait(3000);
}

void OldTerminal::click(int x, int y) {
    constexpr int menuBar = 24;
    QString output;
    QVERIFY2(run("xdotool",
                 {"mousemove", "--window", window, QString::number(x), QString::number(y + menuBar),
                  "click", "1"},
                 output),
             qPrintable(output));
    QTest::qWait(700); // one status round of the terminal
}

QStringList OldTerminal::callingEvents() const {
    QStringList events;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "events");
        db.setDatabaseName(folder.filePath("history.sqlite"));
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open()) {
            QSqlQuery query(db);
            query.exec("SELECT kind, ticket, counter FROM events WHERE kind IN ('taken', "
                       "'called', 'repeated', 'deleted') ORDER BY id");
            while (query.next())
                events << QStringLiteral("%1 %2 %3")
                              .arg(query.value(0).toString(), query.value(1).toString(),
                                   query.value(2).toString());
        }
    }
    QSqlDatabase::removeDatabase("events");
    return events;
}

void OldTerminal::oldTerminalWorksAgainstTheRoutingServer() {
    // Counter 1 serves services 1 and 2; counter 3 has no line and serves its own.
    QFile routes(folder.filePath("pultok.txt"));
    QVERIFY(routes.open(QIODevice::WriteOnly));
    routes.write("1,2\r\n");
    routes.close();
    // Tickets 1 and 4 for service 3, 2 for service 2, 3 for service 1.
    startOffice({"--console", "--no-sound", "--press", "3,2,1,3"});
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(trace.contains(QRegularExpression("printed ticket +4 button 3")),
                             50000);

    // Counter 3: next, repeat, a number called, that call deleted, as always.
    startTerminal(2);
    if (QTest::currentTestFailed())
        return;
    clickCommand(0); // "Következő ügyfél"
    QTRY_COMPARE_WITH_TIMEOUT(callsOf(1), QList<int>{3}, 10000);
    clickCommand(2); // "Utolsó ismétlése"
    QTRY_COMPARE_WITH_TIMEOUT(callsOf(1), (QList<int>{3, 3}), 10000);
    clickKey(11);    // "CE"
    clickKey(3);     // "4"
    clickCommand(1); // "Adott sorszám"
    QTRY_COMPARE_WITH_TIMEOUT(callsOf(4), QList<int>{3}, 10000);
    clickCommand(3); // "Törlés a sorból"
    QTRY_COMPARE_WITH_TIMEOUT(
        callingEvents(), (QStringList{"taken 1 2", "repeated 1 2", "called 4 2", "deleted 4 2"}),
        10000);
    // Ticket 4 was taken out of its queue by its call: counter 3 has nobody left.
    QCOMPARE(systemrun::exchange(clerk, buildStatusRequest(2), 9), QByteArray("ST\0---  0", 9));
    stopProcess(terminal);

    // Counter 1 serves two services: the old "Következő ügyfél" takes the oldest of both,
    // ticket 2 of service 2 before ticket 3 of its own service.
    startTerminal(0);
    if (QTest::currentTestFailed())
        return;
    clickCommand(0);
    QTRY_COMPARE_WITH_TIMEOUT(callsOf(2), QList<int>{1}, 10000);
    clickCommand(0);
    QTRY_COMPARE_WITH_TIMEOUT(callsOf(3), QList<int>{1}, 10000);
    QCOMPARE(callingEvents().mid(4), (QStringList{"taken 2 0", "taken 3 0"}));
    QCOMPARE(systemrun::exchange(clerk, buildStatusRequest(0), 9), QByteArray("ST\0---  0", 9));

    stopProcess(terminal);
    clerk.abort();
    QVERIFY2(stopProcess(server), "the server did not close cleanly");
    QVERIFY2(stopProcess(units), "the units did not close cleanly");
}

QTEST_MAIN(OldTerminal)
#include "tst_oldterminal_x11.moc"
