// SPDX-License-Identifier: GPL-3.0-or-later
// The server's folders are layers, and an #include may only point down: common <- core <-
// bus, voice, history, terminals <- web, central, kiosk <- server.cpp (the wiring) <- ui. One
// CMake library holds most of them, so only this test keeps the order.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// The layer of a folder below the source root; -1 for what the server does not include.
int layerOf(const QString &folder) {
    static const QMap<QString, int> layers{
        {"common", 0},         {"server/core", 1},      {"server/bus", 2}, {"server/voice", 2},
        {"server/history", 2}, {"server/terminals", 2}, {"server/web", 3}, {"server/central", 3},
        {"server/kiosk", 3},   {"server", 4},           {"server/ui", 5}};
    return layers.value(folder, -1);
}

// The folder a path below the source root lies in: "server/bus/commcycle.h" is in
// "server/bus", "common/ui/noticearea.h" in "common".
QString folderOf(const QString &path) {
    if (path.startsWith(QLatin1String("common/")))
        return QStringLiteral("common");
    const QStringList parts = path.split('/');
    return parts.size() > 2 ? parts.mid(0, 2).join('/') : parts.first();
}

bool allowed(const QString &from, const QString &to) {
    if (from == to)
        return true;
    const int fromLayer = layerOf(from);
    const int toLayer = layerOf(to);
    if (toLayer < fromLayer)
        return true;
    // Beside each other in one layer, only the bus and the terminals know nothing of each
    // other: the download goes through the bus, whose messages carry voice codes, and the
    // city page reads the shipping's database.
    const QSet<QString> pair{from, to};
    return toLayer == fromLayer && pair != QSet<QString>{"server/bus", "server/terminals"};
}

// Arrows that still run the wrong way, each "file -> included": the web pages read the
// server's root. Each goes when its code is moved; an entry that no longer occurs fails
// the test, so the list only shrinks.
const QSet<QString> knownExceptions{
    "server/web/webserver.cpp -> server/server.h",
    "server/web/ticketfollower.cpp -> server/server.h",
    "server/web/boardstate.cpp -> server/server.h",
};

} // namespace

class TestIncludeLayers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyIncludePointsDown();
    void orderIsReadFromFolders_data();
    void orderIsReadFromFolders();
};

void TestIncludeLayers::everyIncludePointsDown() {
    const QDir root(QStringLiteral(SOURCE_DIR));
    static const QRegularExpression include(
        QStringLiteral("^\\s*#\\s*include\\s+\"((?:common|server)/[^\"]+)\""),
        QRegularExpression::MultilineOption);
    QStringList violations;
    QSet<QString> exceptionsSeen;
    int files = 0;
    for (const QString &top : {QStringLiteral("common"), QStringLiteral("server")}) {
        QDirIterator it(root.filePath(top), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = root.relativeFilePath(it.next());
            QFile file(root.filePath(path));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            ++files;
            const QString text = QString::fromUtf8(file.readAll());
            for (const QRegularExpressionMatch &match : include.globalMatch(text)) {
                const QString target = match.captured(1);
                const QString arrow = path + " -> " + target;
                if (allowed(folderOf(path), folderOf(target)))
                    continue;
                if (knownExceptions.contains(arrow))
                    exceptionsSeen << arrow;
                else
                    violations << arrow;
            }
        }
    }
    QVERIFY2(files > 100, qPrintable(QStringLiteral("only %1 files found").arg(files)));
    QVERIFY2(violations.isEmpty(), qPrintable(violations.join('\n')));
    const QSet<QString> stale = knownExceptions - exceptionsSeen;
    QVERIFY2(stale.isEmpty(), qPrintable("no longer found, take them off the list:\n" +
                                         QStringList(stale.begin(), stale.end()).join('\n')));
}

// The rule on the arrows the design names.
void TestIncludeLayers::orderIsReadFromFolders_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("ok");
    QTest::newRow("bus -> core") << "server/bus/commcycle.cpp"
                                 << "server/core/queues.h" << true;
    QTest::newRow("core -> bus") << "server/core/x.cpp"
                                 << "server/bus/commcycle.h" << false;
    QTest::newRow("bus -> terminals") << "server/bus/x.cpp"
                                      << "server/terminals/terminalservice.h" << false;
    QTest::newRow("terminals -> bus") << "server/terminals/x.cpp"
                                      << "server/bus/commcycle.h" << false;
    QTest::newRow("voice -> bus") << "server/voice/x.cpp"
                                  << "server/bus/bustransactions.h" << true;
    QTest::newRow("bus -> server") << "server/bus/x.cpp"
                                   << "server/server.h" << false;
    QTest::newRow("web -> server") << "server/web/x.cpp"
                                   << "server/server.h" << false;
    QTest::newRow("server -> web") << "server/server.cpp"
                                   << "server/web/x.h" << true;
    QTest::newRow("ui -> server") << "server/ui/tform1.cpp"
                                  << "server/server.h" << true;
    QTest::newRow("common -> core") << "common/ui/x.cpp"
                                    << "server/core/queues.h" << false;
    QTest::newRow("central -> history") << "server/central/x.cpp"
                                        << "server/history/x.h" << true;
}

void TestIncludeLayers::orderIsReadFromFolders() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, ok);
    QCOMPARE(allowed(folderOf(from), folderOf(to)), ok);
}

QTEST_GUILESS_MAIN(TestIncludeLayers)
#include "tst_includelayers.moc"
