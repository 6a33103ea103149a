// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/workingfolder.h"
#include "support/scriptedprompts.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The folder a program works in, chosen on its command line. Each case starts in the
// folder "started" inside a scratch folder, with the user's home and data folders there
// too, and names the folder it expects relative to the scratch folder.
class TestWorkingFolder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void choosesFolder_data();
    void choosesFolder();
    void refusesBadChoice_data();
    void refusesBadChoice();
    void userDataWithoutHomeIsRefused();

private:
    std::optional<QString> enter(const QStringList &arguments);

    // One folder for the whole run: QtTest calls init and cleanup around every data row, so what
    // an earlier row created is still there for later ones.
    QTemporaryDir scratch;
    QString startFolder;
    QByteArray savedHome;
    QByteArray savedDataHome;
    ScriptedPrompts prompts;
};

void TestWorkingFolder::init() {
    QVERIFY(scratch.isValid());
    // Must be read before setCurrent below moves the process, because cleanup returns to it.
    startFolder = QDir::currentPath();
    savedHome = qgetenv("HOME");
    savedDataHome = qgetenv("XDG_DATA_HOME");
    QVERIFY(QDir(scratch.path()).mkpath(QStringLiteral("started")));
    QVERIFY(QDir::setCurrent(scratch.filePath(QStringLiteral("started"))));
    // The home folder is only named, not created, so the plain --user-data row also shows that
    // missing parent folders get made.
    qputenv("HOME", scratch.filePath(QStringLiteral("home")).toLocal8Bit());
    // A value inherited from the session would win over HOME, as the XDG_DATA_HOME row shows.
    qunsetenv("XDG_DATA_HOME");
    prompts = ScriptedPrompts();
}

void TestWorkingFolder::cleanup() {
    QDir::setCurrent(startFolder);
    qputenv("HOME", savedHome);
    // qgetenv gives a null array for an unset variable; putting that back with qputenv would leave
    // an empty variable instead of none.
    if (savedDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedDataHome);
}

// Returns the chosen folder, or nullopt both when the arguments do not parse and when the choice
// is refused. prompts.errors tells the two apart, as a parse failure here adds nothing to it.
std::optional<QString> TestWorkingFolder::enter(const QStringList &arguments) {
    QCommandLineParser parser;
    addWorkingFolderOptions(parser, QStringLiteral("vorenta"));
    // parse takes the first entry as the program name, so one is put in front; without it the
    // first real argument would be skipped.
    if (!parser.parse(QStringList{QStringLiteral("Vorenta")} + arguments))
        return std::nullopt;
    return enterWorkingFolder(parser, QStringLiteral("vorenta"), prompts);
}

void TestWorkingFolder::choosesFolder_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("dataHome"); // XDG_DATA_HOME below the scratch folder, or unset
    QTest::addColumn<QString>("expected");
    QTest::newRow("started by hand: the folder it is started in")
        << QStringList() << QString() << "started";
    QTest::newRow("--workdir with an absolute path, created")
        << QStringList{"--workdir", "@/office/server"} << QString() << "office/server";
    QTest::newRow("--workdir=folder relative to the folder it is started in")
        << QStringList{"--workdir=counter 1"} << QString() << "started/counter 1";
    QTest::newRow("--workdir with an existing folder")
        << QStringList{"--workdir", "@/started"} << QString() << "started";
    QTest::newRow("--user-data: ~/.local/share/vorenta")
        << QStringList{"--user-data"} << QString() << "home/.local/share/vorenta";
    QTest::newRow("--user-data follows XDG_DATA_HOME") << QStringList{"--user-data"} << "data"
                                                       << "data/vorenta";
}

void TestWorkingFolder::choosesFolder() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, dataHome);
    QFETCH(QString, expected);
    // init has unset the variable, so an empty column leaves it unset.
    if (!dataHome.isEmpty())
        qputenv("XDG_DATA_HOME", scratch.filePath(dataHome).toLocal8Bit());
    arguments.replaceInStrings(QStringLiteral("@"), scratch.path());

    const std::optional<QString> folder = enter(arguments);

    QVERIFY2(folder, qPrintable(prompts.errors.join('\n')));
    // canonicalPath resolves links, so a temporary folder reached through one still compares
    // equal. It gives an empty string for a folder that does not exist, so the next check proves
    // the folder is there; without it two missing folders would match.
    const QString wanted = QDir(scratch.filePath(expected)).canonicalPath();
    QVERIFY(!wanted.isEmpty());
    QCOMPARE(QDir(*folder).canonicalPath(), wanted);
    // The returned path is not enough: the process itself must have moved there.
    QCOMPARE(QDir::current().canonicalPath(), wanted);
    QVERIFY(prompts.errors.isEmpty());
}

void TestWorkingFolder::refusesBadChoice_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("both options") << QStringList{"--workdir", "@/office", "--user-data"}
                                  << "A --workdir és a --user-data közül csak az egyik adható meg.";
    QTest::newRow("empty folder") << QStringList{"--workdir="}
                                  << "A --workdir után meg kell adni a munkakönyvtárat.";
    QTest::newRow("a file, not a folder")
        << QStringList{"--workdir", "@/started/settings.txt"}
        << "A munkakönyvtár nem hozható létre vagy nem érhető el: @/started/settings.txt";
    QTest::newRow("below a file") << QStringList{"--workdir", "@/started/settings.txt/sub"}
                                  << "A munkakönyvtár nem hozható létre vagy nem érhető el: "
                                     "@/started/settings.txt/sub";
}

void TestWorkingFolder::refusesBadChoice() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    // Makes the plain file that two of the rows point at or below. This runs for each row, and
    // WriteOnly empties an existing file, so repeats do no harm.
    QFile file(scratch.filePath(QStringLiteral("started/settings.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    arguments.replaceInStrings(QStringLiteral("@"), scratch.path());

    QVERIFY(!enter(arguments));

    // "@" is filled in here too, because the message carries the real path. Comparing whole lists
    // also demands exactly one error.
    QCOMPARE(prompts.errors, QStringList{error.replace(QStringLiteral("@"), scratch.path())});
    QCOMPARE(QDir::currentPath(), scratch.filePath(QStringLiteral("started")));
}

// A session without HOME (a service started with an empty environment) would otherwise
// get "//.local/share/vorenta" below the root folder.
void TestWorkingFolder::userDataWithoutHomeIsRefused() {
    qunsetenv("HOME");
    QVERIFY(!enter({QStringLiteral("--user-data")}));
    // QCOMPARE leaves the test on a mismatch, so at(0) below is not reached with an empty list.
    QCOMPARE(prompts.errors.size(), 1);
    QVERIFY2(prompts.errors.at(0).contains(QStringLiteral("HOME környezeti változó nincs "
                                                          "beállítva")),
             qPrintable(prompts.errors.at(0)));
    QVERIFY(!QDir(QStringLiteral("/.local/share/vorenta")).exists());
}

QTEST_GUILESS_MAIN(TestWorkingFolder)
#include "tst_workingfolder.moc"
