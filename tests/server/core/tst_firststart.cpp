// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/firststart.h"
#include "common/textfile.h"
#include "server/core/serversettings.h"
#include "server/core/texttables.h"
#include "support/scriptedprompts.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/fsuid.h>
#include <unistd.h>

// The first start of an installed server: the example files the package ships are copied
// into a fresh data folder, never over a file, and they make a server that calls at once.
class TestFirstStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copiesOnlyIntoAFreshFolder_data();
    void copiesOnlyIntoAFreshFolder();
    void shippedExamplesStartAServerWithoutABox();
    void folderThatRefusesTheExamplesSaysWhyOnce();
};

namespace {
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QString shippedExamples() {
    return QStringLiteral(PACKAGING_EXAMPLES "/vorenta");
}
} // namespace

void TestFirstStart::copiesOnlyIntoAFreshFolder_data() {
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("copied");
    const QStringList both{"a.txt", "b.dat"};
    QTest::newRow("empty folder gets every example") << QStringList() << both;
    // A lock, a history or a log is no example: the folder is still fresh.
    QTest::newRow("other files do not count") << QStringList{"history.sqlite"} << both;
    // The office's own folder: its missing files get the usual boxes, not examples.
    QTest::newRow("one example present: nothing copied") << QStringList{"b.dat"} << QStringList();
}

void TestFirstStart::copiesOnlyIntoAFreshFolder() {
    QFETCH(QStringList, present);
    QFETCH(QStringList, copied);
    QTemporaryDir examples;
    QTemporaryDir folder;
    writeFile(examples.filePath("a.txt"), "example a");
    writeFile(examples.filePath("b.dat"), "example b");
    for (const QString &name : present)
        writeFile(folder.filePath(name), "own " + name.toUtf8());

    QStringList failed;
    QCOMPARE(copyExamplesIntoFreshFolder(examples.path(), folder.path(), failed), copied);
    QCOMPARE(failed, QStringList());
    for (const QString &name : copied)
        QCOMPARE(readFile(folder.filePath(name)), readFile(examples.filePath(name)));
    for (const QString &name : present)
        QCOMPARE(readFile(folder.filePath(name)), "own " + name.toUtf8());
}

void TestFirstStart::shippedExamplesStartAServerWithoutABox() {
    QTemporaryDir folder;
    QStringList failed;
    QCOMPARE(copyExamplesIntoFreshFolder(shippedExamples(), folder.path(), failed),
             QStringList({"buttontext.txt", "configdata.dat", "irodak.txt", "web.ini"}));

    ServerSettings settings(folder.path());
    settings.load();
    QCOMPARE(settings.tcpport(), quint16(10000));
    QCOMPARE(settings.comportindex(), 0);
    // The record holds what a bar can show: loading changed nothing that would be saved.
    QCOMPARE(settings.record().toBytes(), readFile(folder.filePath("configdata.dat")));

    ScriptedPrompts prompts;
    TextTables texts(settings, prompts);
    QVERIFY(texts.load());
    QCOMPARE(prompts.errors, QStringList());
    // Windows-1250 with CR LF after every line: 19 lines and 8 names, none empty.
    for (const auto &[name, count] : {std::pair{"buttontext.txt", 19}, {"irodak.txt", 8}}) {
        const QByteArray content = readFile(folder.filePath(name));
        QCOMPARE(content.count("\r\n"), count);
        QVERIFY(content.endsWith("\r\n"));
        QCOMPARE(content.count('\n'), count);
        for (const QByteArray &line : splitLines(content))
            QVERIFY2(!line.trimmed().isEmpty(), name);
    }
    QStringDecoder cp1250("windows-1250");
    QCOMPARE(QString(cp1250(texts.counterName(0))), QStringLiteral("Kovács Anna"));
    QCOMPARE(QString(cp1250(texts.headerLine(2))), QStringLiteral("Köszönjük türelmét!"));

    // The web board on port 8080, for every address.
    const QSettings web(folder.filePath("web.ini"), QSettings::IniFormat);
    QCOMPARE(web.value("web/port").toInt(), 8080);
}

// A data folder this user may not write: the copy fails, the reason is named once, and
// the text files it lacks get no box of their own (no box before any window).
void TestFirstStart::folderThatRefusesTheExamplesSaysWhyOnce() {
    QTemporaryDir folder;
    QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner |
                                                     QFile::ReadOther | QFile::ExeOther));
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(folder.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    // Root may write any folder: the copy runs as nobody, as an operator's account would.
    if (geteuid() == 0)
        setfsuid(65534);
    QStringList failed;
    const QStringList copied =
        copyExamplesIntoFreshFolder(shippedExamples(), folder.path(), failed);
    if (geteuid() == 0)
        setfsuid(0);
    QCOMPARE(copied, QStringList());
    QCOMPARE(failed.size(), 4);
    QVERIFY2(failed.at(0).startsWith("buttontext.txt (") && failed.at(0).contains("ermission"),
             qPrintable(failed.at(0)));

    ServerSettings settings(folder.path());
    ScriptedPrompts prompts;
    TextTables texts(settings, prompts);
    QStringList unshown;
    QVERIFY(!texts.load(&unshown));
    QCOMPARE(prompts.errors, QStringList());
    QCOMPARE(unshown.size(), 2);
}

QTEST_GUILESS_MAIN(TestFirstStart)
#include "tst_firststart.moc"
