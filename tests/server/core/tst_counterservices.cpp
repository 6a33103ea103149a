// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/codepage.h"
#include "server/core/counterservices.h"
#include "server/core/serversettings.h"
#include "support/scriptedprompts.h"
#include "support/server/serverwithfakes.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using Service = CounterRouting::Service;
// readsLine_data has a column of this type, and QtTest keeps its cells by metatype.
Q_DECLARE_METATYPE(QList<Service>)

// Which counters serve which services: the lines of pultok.txt, the file read at
// start-up and the table saved from the settings page.
class TestCounterServices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void readsLine_data();
    void readsLine();
    void readsPriorityLimit_data();
    void readsPriorityLimit();
    void missingFileServesOwnServices();
    void badLinesAreNamedInOneMessage();
    void unattendedStartKeepsTheMessageForTheLog();
    void savesTableAsCrLfLinesAndPutsItInForce();
    void badTableIsNeitherSavedNorPutInForce();
    void priorityLimitLineKeepsTheCountersInPlace();
    void badPriorityLimitIsNamedWithTheBadLines();
    void serverStartPutsTheRoutesInForce_data();
    void serverStartPutsTheRoutesInForce();

private:
    void writeFile(const QByteArray &content);
    QByteArray readFile() const;

    // Holds the pultok.txt of one test run; the folder and its contents go when the pointer is
    // replaced or the object is destroyed.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ServerSettings> settings;
    ScriptedPrompts prompts;
};

// QtTest calls this before each test function and each data row, so no run sees a file or an error
// message left by an earlier one.
void TestCounterServices::init() {
    dir = std::make_unique<QTemporaryDir>();
    settings = std::make_unique<ServerSettings>(dir->path());
    prompts = ScriptedPrompts();
}

// A failed QVERIFY returns from this helper only, not from the calling test, though the test is
// still marked as failed. The file is closed when the local object goes, so the content is on disk
// before the caller loads it.
void TestCounterServices::writeFile(const QByteArray &content) {
    QFile file(dir->filePath("pultok.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The marker keeps a file that cannot be opened apart from one that is empty.
QByteArray TestCounterServices::readFile() const {
    QFile file(dir->filePath("pultok.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Lines count services from 1 and the routing counts them from 0, so "5,1" becomes {4, 0}. The
// last column is the line written back from the parsed list, which may be tidier than the one
// read.
void TestCounterServices::readsLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("good");
    QTest::addColumn<QList<Service>>("services"); // counter index 2
    QTest::addColumn<QByteArray>("written");

    // The default becomes explicit when written: counter index 2 gets service index 2, which comes
    // out as "3", not as an empty line.
    QTest::newRow("empty: own service")
        << QByteArray("") << true << QList<Service>{{2, false}} << QByteArray("3");
    QTest::newRow("blanks: own service")
        << QByteArray("  ") << true << QList<Service>{{2, false}} << QByteArray("3");
    // The order is kept and not sorted, both in the list and in the line written back.
    QTest::newRow("two, in the order given")
        << QByteArray("5,1") << true << QList<Service>{{4, false}, {0, false}} << QByteArray("5,1");
    // Blanks are allowed around the number and also before the mark; the line written back has
    // none.
    QTest::newRow("spaces and a priority mark")
        << QByteArray(" 2 , 7 ! ") << true << QList<Service>{{1, false}, {6, true}}
        << QByteArray("2,7!");
    QTest::newRow("all eight") << QByteArray("1,2,3,4,5,6,7,8") << true
                               << QList<Service>{{0, false}, {1, false}, {2, false}, {3, false},
                                                 {4, false}, {5, false}, {6, false}, {7, false}}
                               << QByteArray("1,2,3,4,5,6,7,8");
    QTest::newRow("nine") << QByteArray("1,9") << false << QList<Service>{} << QByteArray();
    QTest::newRow("zero") << QByteArray("0") << false << QList<Service>{} << QByteArray();
    // The priority mark does not make a second entry different: the service number alone decides
    // what is a duplicate.
    QTest::newRow("twice") << QByteArray("4,4!") << false << QList<Service>{} << QByteArray();
    QTest::newRow("empty item") << QByteArray("1,,2") << false << QList<Service>{} << QByteArray();
    // A plain number conversion would take "+3" as 3, so this row holds the reader to bare digits.
    QTest::newRow("sign") << QByteArray("+3") << false << QList<Service>{} << QByteArray();
    QTest::newRow("letters") << QByteArray("2a") << false << QList<Service>{} << QByteArray();
    QTest::newRow("mark alone") << QByteArray("!") << false << QList<Service>{} << QByteArray();
    QTest::newRow("semicolons") << QByteArray("1;2") << false << QList<Service>{} << QByteArray();
}

void TestCounterServices::readsLine() {
    QFETCH(QByteArray, line);
    QFETCH(bool, good);
    QFETCH(QList<Service>, services);
    QFETCH(QByteArray, written);
    QString why;
    // The 2 is the index of the counter the line belongs to; it matters only when the line is
    // blank and the counter falls back to its own service.
    const std::optional<QList<Service>> read = CounterRouting::readLine(line, 2, why);
    QCOMPARE(read.has_value(), good);
    // A reason is given exactly when the line is refused, so callers can rely on either sign.
    QCOMPARE(why.isEmpty(), good);
    if (good) {
        QCOMPARE(*read, services);
        QCOMPARE(CounterRouting::line(*read), written);
    }
}

// Limits are whole minutes or minutes:seconds after the mark, and the result is in milliseconds.
void TestCounterServices::readsPriorityLimit_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qint64>("limitMs"); // -1: refused

    QTest::newRow("minutes") << QByteArray("!15") << qint64(15 * 60000);
    // 2 * 60000 + 5 * 1000 = 125000.
    QTest::newRow("minutes and seconds, spaces") << QByteArray(" ! 2:05 ") << qint64(125000);
    QTest::newRow("seconds only") << QByteArray("!0:30") << qint64(30000);
    // The upper bound is inclusive: 1440 minutes pass, while one second more is refused below.
    QTest::newRow("a whole day") << QByteArray("!1440") << qint64(1440 * 60000);
    QTest::newRow("nothing") << QByteArray("!") << qint64(-1);
    QTest::newRow("zero") << QByteArray("!0") << qint64(-1);
    QTest::newRow("zero seconds") << QByteArray("!0:00") << qint64(-1);
    // Seconds need two digits, so "1:5" is refused and not taken for 1:05 or 1:50.
    QTest::newRow("one-digit seconds") << QByteArray("!1:5") << qint64(-1);
    QTest::newRow("60 seconds") << QByteArray("!1:60") << qint64(-1);
    QTest::newRow("over a day") << QByteArray("!1440:01") << qint64(-1);
    QTest::newRow("sign") << QByteArray("!-3") << qint64(-1);
    QTest::newRow("with its unit") << QByteArray("!15 perc") << qint64(-1);
    QTest::newRow("decimal") << QByteArray("!0.5") << qint64(-1);
}

void TestCounterServices::readsPriorityLimit() {
    QFETCH(QByteArray, line);
    QFETCH(qint64, limitMs);
    // Bad limits must be recognised as limit lines too; otherwise they would be read as a
    // counter's line and shift the counters after them.
    QVERIFY(CounterRouting::isLimitLine(line));
    QString why;
    const std::optional<qint64> read = CounterRouting::readLimit(line, why);
    // A refused line has no value and becomes -1, the mark used in the data table.
    QCOMPARE(read.value_or(-1), limitMs);
    QCOMPARE(why.isEmpty(), limitMs > 0);
}

// A missing file is a normal start: no message appears and the defaults hold.
void TestCounterServices::missingFileServesOwnServices() {
    CounterServices counters(*settings, prompts);
    counters.load();
    QVERIFY(prompts.errors.isEmpty());
    for (quint8 counter = 0; counter < 8; ++counter) {
        QCOMPARE(counters.routing().services[counter], (QList<Service>{{counter, false}}));
        // The table's cells stay empty although the routing holds a default. Counters are in
        // column 1, with row 1 for counter index 0.
        QVERIFY(counters.grid.cell(1, counter + 1).isEmpty());
    }
}

void TestCounterServices::badLinesAreNamedInOneMessage() {
    // Line 1 good, line 2 bad, line 3 empty, line 4 bad, then a ninth line.
    writeFile("1,2!\r\nx\n\r3,3\r\n\r\n\r\n\r\n\r\n5\r\n");
    CounterServices counters(*settings, prompts);
    counters.load();
    QCOMPARE(prompts.errors.size(), 1);
    const QString message = prompts.errors.first();
    QVERIFY2(message.contains(dir->filePath("pultok.txt")), qPrintable(message));
    QVERIFY2(message.contains("2. sor") && message.contains("4. sor") &&
                 message.contains("9. sor") && !message.contains("1. sor") &&
                 !message.contains("3. sor"),
             qPrintable(message));
    const CounterRouting &routing = counters.routing();
    QCOMPARE(routing.services[0], (QList<Service>{{0, false}, {1, true}}));
    // One bad line costs only its own counter its setting; the good first line above still takes
    // effect.
    QCOMPARE(routing.services[1], (QList<Service>{{1, false}})); // bad: its own
    QCOMPARE(routing.services[2], (QList<Service>{{2, false}}));
    QCOMPARE(routing.services[3], (QList<Service>{{3, false}})); // bad: its own
    // The table shows the lines as they stand, for the operator to mend.
    QCOMPARE(counters.grid.cell(1, 2), QByteArray("x"));
    QCOMPARE(counters.grid.cell(1, 4), QByteArray("3,3"));
}

void TestCounterServices::unattendedStartKeepsTheMessageForTheLog() {
    writeFile("1,9\r\n");
    CounterServices counters(*settings, prompts);
    QStringList unshown;
    // With a list passed in, the message goes there and not to the prompts, since nobody may be at
    // the screen to close a box.
    counters.load(&unshown);
    QVERIFY(prompts.errors.isEmpty());
    QCOMPARE(unshown.size(), 1);
    QVERIFY(unshown.first().contains("1. sor"));
}

void TestCounterServices::savesTableAsCrLfLinesAndPutsItInForce() {
    CounterServices counters(*settings, prompts);
    counters.load();
    // The spy is set up after the load, so it counts only what the save emits.
    QSignalSpy changed(&counters, &CounterServices::routingChanged);
    counters.grid.setCell(1, 1, " 1, 2 ");
    counters.grid.setCell(1, 3, "2!,3");
    QVERIFY(counters.save());
    QVERIFY(prompts.errors.isEmpty());
    // Outer blanks are trimmed but the one inside "1, 2" stays, as the operator typed it. All
    // eight counters get a line, even the empty ones, because a line's position tells whose it is.
    QCOMPARE(readFile(), QByteArray("1, 2\r\n\r\n2!,3\r\n\r\n\r\n\r\n\r\n\r\n"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(counters.routing().services[0], (QList<Service>{{0, false}, {1, false}}));
    QCOMPARE(counters.routing().services[2], (QList<Service>{{1, true}, {2, false}}));

    // What was saved comes back at the next start.
    CounterServices again(*settings, prompts);
    again.load();
    QCOMPARE(again.routing(), counters.routing());
}

void TestCounterServices::badTableIsNeitherSavedNorPutInForce() {
    writeFile("2\r\n");
    CounterServices counters(*settings, prompts);
    counters.load();
    const CounterRouting before = counters.routing();
    QSignalSpy changed(&counters, &CounterServices::routingChanged);
    // A good change beside two bad ones: it must not take effect on its own, as the save is all or
    // nothing.
    counters.grid.setCell(1, 1, "1");
    // Cells hold code page bytes, so the letter is converted here; the message checked below has
    // it back as Unicode.
    counters.grid.setCell(1, 5, toCodepage(QStringLiteral("ő")));
    counters.grid.setCell(1, 8, "8,10");
    QVERIFY(!counters.save());
    QCOMPARE(prompts.errors.size(), 1);
    QVERIFY2(prompts.errors.first().contains("5. sor") &&
                 prompts.errors.first().contains(QStringLiteral("„ő”")) &&
                 prompts.errors.first().contains("8. sor"),
             qPrintable(prompts.errors.first()));
    QCOMPARE(readFile(), QByteArray("2\r\n"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(counters.routing(), before);
}

void TestCounterServices::serverStartPutsTheRoutesInForce_data() {
    QTest::addColumn<bool>("unattended");
    QTest::newRow("at the window: a box") << false;
    QTest::newRow("started with --start: the log") << true;
}

void TestCounterServices::serverStartPutsTheRoutesInForce() {
    QFETCH(bool, unattended);
    ServerWithFakes office;
    QFile file(office.dir.filePath("pultok.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("2,1!\r\n7,x\r\n");
    file.close();
    // Must be set before start(), which reads the file and picks the box or the log.
    office.server.unattended = unattended;
    office.server.start();
    // The routes are read from the queues, which shows that the start handed them on and did not
    // merely parse them.
    const CounterRouting &routing = office.server.queues.routing();
    QCOMPARE(routing.services[0], (QList<Service>{{1, false}, {0, true}}));
    QCOMPARE(routing.services[1], (QList<Service>{{1, false}}));
    // Picks out messages about the bad second line, so other errors or log entries do not disturb
    // the checks.
    const auto named = [](const QString &text) {
        return text.contains("2. sor");
    };
    QCOMPARE(std::count_if(office.prompts.errors.cbegin(), office.prompts.errors.cend(), named),
             unattended ? 0 : 1);
    bool logged = false;
    // The log keeps code page bytes, which must be decoded before the text is searched.
    for (const QByteArray &line : office.server.commlog.lines())
        logged = logged || named(fromCodepage(line));
    QCOMPARE(logged, unattended);
    office.server.shutdown();
}

void TestCounterServices::priorityLimitLineKeepsTheCountersInPlace() {
    // The limit's line is no counter's, wherever it stands.
    writeFile("1,2!\r\n!0:20\r\n3\r\n");
    CounterServices counters(*settings, prompts);
    counters.load();
    QVERIFY2(prompts.errors.isEmpty(), qPrintable(prompts.errors.value(0)));
    QCOMPARE(counters.routing().priorityLimitMs, qint64(20000));
    // "3" is the file's third line but the second counter's, as the limit between them takes no
    // place: counter index 1 gets service index 2.
    QCOMPARE(counters.routing().services[1], (QList<Service>{{2, false}}));
    QCOMPARE(counters.grid.cell(1, 2), QByteArray("3"));
    // The table shows the limit without its mark; saving puts the mark back.
    QCOMPARE(counters.grid.cell(1, CounterServices::limitRow), QByteArray("0:20"));

    // Saved, it follows the counters' lines; emptied, the usual limit is back.
    QVERIFY(counters.save());
    QCOMPARE(readFile(), QByteArray("1,2!\r\n3\r\n\r\n\r\n\r\n\r\n\r\n\r\n!0:20\r\n"));
    // Created after the first save, so the single signal expected below belongs to clearing the
    // limit.
    QSignalSpy changed(&counters, &CounterServices::routingChanged);
    // A blank cell counts as empty. The save then writes no limit line at all.
    counters.grid.setCell(1, CounterServices::limitRow, " ");
    QVERIFY(counters.save());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(counters.routing().priorityLimitMs, CounterRouting::defaultPriorityLimitMs);
    QCOMPARE(readFile(), QByteArray("1,2!\r\n3\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
}

void TestCounterServices::badPriorityLimitIsNamedWithTheBadLines() {
    // At start-up: one message for the bad counter line, the bad limit and a second
    // limit; the good lines and the usual limit hold.
    writeFile("1,x\r\n!15 perc\r\n2!,3\r\n!5\r\n");
    CounterServices counters(*settings, prompts);
    counters.load();
    QCOMPARE(prompts.errors.size(), 1);
    // Taking the message out empties the list, so the later size check counts only what the save
    // reports.
    QString message = prompts.errors.takeFirst();
    QVERIFY2(message.contains("1. sor") && message.contains(QStringLiteral("„15 perc”")) &&
                 message.contains("4. sor") && !message.contains("3. sor"),
             qPrintable(message));
    QCOMPARE(counters.routing().priorityLimitMs, CounterRouting::defaultPriorityLimitMs);
    // Messages number the lines of the file, but the counters skip limit lines: the file's third
    // line belongs to counter index 1.
    QCOMPARE(counters.routing().services[1], (QList<Service>{{1, true}, {2, false}}));
    // The table shows the limit that was read, for the operator to mend.
    QCOMPARE(counters.grid.cell(1, CounterServices::limitRow), QByteArray("15 perc"));

    // Saved from the table: nothing is written and nothing changes.
    counters.grid.setCell(1, 1, "1");
    counters.grid.setCell(1, CounterServices::limitRow, "0");
    const CounterRouting before = counters.routing();
    QVERIFY(!counters.save());
    QCOMPARE(prompts.errors.size(), 1);
    message = prompts.errors.first();
    QVERIFY2(message.contains(QStringLiteral("„0”")) && !message.contains("1. sor"),
             qPrintable(message));
    // The file still has both limit lines and the bad counter line, byte for byte.
    QCOMPARE(readFile(), QByteArray("1,x\r\n!15 perc\r\n2!,3\r\n!5\r\n"));
    QCOMPARE(counters.routing(), before);
}

QTEST_GUILESS_MAIN(TestCounterServices)
#include "tst_counterservices.moc"
