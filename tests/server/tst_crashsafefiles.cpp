// SPDX-License-Identifier: GPL-3.0-or-later
// Every file the programs save is either its old or its new content after the saving
// process is killed at any moment: a child process saves configdata.dat, the text
// tables, the voice sample list, PROMDATA.PRO and ipconfig.dat over and over, two
// versions in turn, through the programs' own saving code, and is killed with SIGKILL
// at random moments.
#include "server/core/serversettings.h"
#include "server/core/texttables.h"
#include "server/voice/promimage.h"
#include "server/voice/promimagebuilder.h"
#include "server/voice/voicesamplelist.h"
#include "support/scriptedprompts.h"
#include "terminal/terminalsettings.h"

#include <csignal>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {
const QStringList savedFiles{"configdata.dat", "buttontext.txt", "irodak.txt",
                             "samples.lst",    "PROMDATA.PRO",   "ipconfig.dat"};

// A mono 8-bit PCM WAV file of `bytes` sample bytes of one value.
QByteArray wavFile(int bytes, char value) {
    QByteArray header(
        "RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0"
        "data\0\0\0\0",
        44);
    qToLittleEndian<quint32>(quint32(36 + bytes), header.data() + 4);
    qToLittleEndian<quint32>(quint32(bytes), header.data() + 40);
    return header + QByteArray(bytes, value);
}

// Saves every file once in `folder`, in version 0 or 1, the way the programs save them.
void saveVersion(const QString &folder, const QString &samples, int version) {
    const QByteArray mark = version == 0 ? "régi" : "új változat";
    ScriptedPrompts prompts;
    ServerSettings settings(folder);
    settings.setTcpport(version == 0 ? 10000 : 20000);
    settings.save();

    TextTables texts(settings, prompts);
    for (int row = 0; row < 9; ++row)
        texts.buttonGrid.setCell(1, row, mark + " gomb " + QByteArray::number(row));
    for (int row = 0; row < TextTables::headerLineCount; ++row)
        texts.headerGrid.setCell(0, row, mark + " fejléc");
    for (int row = 0; row < TextTables::counterCount; ++row)
        texts.namesGrid.setCell(1, row, mark + " ügyintéző");
    texts.save();

    VoiceSampleList list(settings, prompts);
    for (int row = 1; row <= VoiceSampleList::sampleCount; ++row)
        list.StringGrid1.setCell(VoiceSampleList::textColumn, row, mark);
    list.StringGrid1.setCell(VoiceSampleList::pathColumn, 1,
                             QDir(samples).filePath(QString::number(version) + ".wav").toUtf8());
    prompts.saveAnswers = {QDir(folder).filePath("samples.lst")};
    list.Mentsmint1Click();
    PromImage image;
    PromImageBuilder(settings, list, image, prompts).sszellts1Click();

    TerminalSettings terminal(folder);
    terminal.ipconfigrec.setServerhost(version == 0 ? "10.0.0.1" : "192.168.100.200");
    terminal.ipconfigrec.setServerport(version == 0 ? 10000 : 20000);
    terminal.save();
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QStringList childArguments(const QString &folder, const QString &samples, const QString &mode) {
    return {"--save", folder, samples, mode};
}

// The child's side: "0" or "1" saves that version once, "alternate" saves both in turn
// until it is killed, writing a line after every round.
int runChild(const QString &folder, const QString &samples, const QString &mode) {
    if (mode != QLatin1String("alternate")) {
        saveVersion(folder, samples, mode.toInt());
        return 0;
    }
    for (int round = 0;; ++round) {
        saveVersion(folder, samples, round % 2);
        fputs("saved\n", stdout);
        fflush(stdout);
    }
}
} // namespace

class TestCrashSafeFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void killedWhileSavingLeavesOldOrNew();
};

void TestCrashSafeFiles::killedWhileSavingLeavesOldOrNew() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QDir dir(root.path());
    for (const QString name : {"samples", "old", "new", "killed"})
        QVERIFY(dir.mkdir(name));
    const QString samples = dir.filePath("samples");
    // Samples big enough that the image takes a while to write.
    for (int version = 0; version < 2; ++version) {
        QFile wav(QDir(samples).filePath(QString::number(version) + ".wav"));
        QVERIFY(wav.open(QIODevice::WriteOnly));
        wav.write(wavFile(512 * 1024, char(0x40 + version)));
    }

    const QString program = QCoreApplication::applicationFilePath();
    const QStringList versionFolders{dir.filePath("old"), dir.filePath("new")};
    for (int version = 0; version < 2; ++version)
        QCOMPARE(QProcess::execute(program, childArguments(versionFolders[version], samples,
                                                           QString::number(version))),
                 0);
    const QString killed = dir.filePath("killed");
    QCOMPARE(QProcess::execute(program, childArguments(killed, samples, "0")), 0);
    QList<QByteArray> versions[2];
    for (int version = 0; version < 2; ++version)
        for (const QString &name : savedFiles)
            versions[version].append(readFile(QDir(versionFolders[version]).filePath(name)));
    for (int file = 0; file < savedFiles.size(); ++file)
        QVERIFY2(versions[0][file] != versions[1][file] && !versions[0][file].isEmpty(),
                 qPrintable(savedFiles[file]));

    // Kills land at random moments of the saving, for at most 25 s.
    QElapsedTimer elapsed;
    elapsed.start();
    int kills = 0;
    while (kills < 200 && elapsed.elapsed() < 25000) {
        QProcess child;
        child.start(program, childArguments(killed, samples, "alternate"));
        QVERIFY(child.waitForStarted(10000));
        QVERIFY(child.waitForReadyRead(20000));
        QTest::qWait(QRandomGenerator::global()->bounded(40));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        ++kills;
        for (int file = 0; file < savedFiles.size(); ++file) {
            const QByteArray content = readFile(QDir(killed).filePath(savedFiles[file]));
            QVERIFY2(content == versions[0][file] || content == versions[1][file],
                     qPrintable(QStringLiteral("%1 after kill %2: %3 bytes")
                                    .arg(savedFiles[file])
                                    .arg(kills)
                                    .arg(content.size())));
        }
    }
    qInfo("%d kills while saving", kills);
    QVERIFY(kills >= 10);
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 5 && arguments[1] == QLatin1String("--save"))
        return runChild(arguments[2], arguments[3], arguments[4]);
    TestCrashSafeFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashsafefiles.moc"
