// SPDX-License-Identifier: GPL-3.0-or-later
// A Hungarian call through the whole voice chain on one machine: the generated sample
// list, the server's build of the voice memory image, and the real unit simulator on a
// pseudo-terminal, which gets that voice memory either by the server's download or at
// its start-up. The server's call of ticket 17 to counter 3 must then sound as the
// samples of its rows joined in order: "A tizenhetes sorszámú ügyfelet kérjük a hármas
// pulthoz."
#include "server/bus/qtserialport.h"
#include "server/server.h"
#include "support/scriptedprompts.h"
#include "support/stopprocess.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString listFile = QStringLiteral(VOICE_SET_DIR "/voice-list.txt");
const QByteArray rowsOf17At3 = QByteArray::fromHex("01022A370C40070233"
                                                   "50");

QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The samples of the rows in the generated list, joined: the data of each WAV file after
// its 44-byte header.
QByteArray joinedSamples(const QByteArray &rows) {
    const QList<QByteArray> lines = readFile(listFile).split('\n');
    QByteArray joined;
    for (const char row : rows) {
        const int pathLine = 2 * quint8(row) + 1;
        if (pathLine < lines.size())
            joined += readFile(QString::fromLocal8Bit(lines[pathLine].trimmed())).mid(44);
    }
    return joined;
}
} // namespace

class VoiceChain : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void callSoundsAsItsRowsJoined_data();
    void callSoundsAsItsRowsJoined();

private:
    void startUnits(const QStringList &options);

    QTemporaryDir folder;
    QProcess units;
    QString trace;
};

void VoiceChain::init() {
    QVERIFY(folder.isValid());
    trace.clear();
    connect(&units, &QProcess::readyReadStandardOutput, this,
            [this]() { trace += QString::fromUtf8(units.readAllStandardOutput()); });
}

void VoiceChain::cleanup() {
    stopProcess(units);
    units.disconnect(this);
    if (QTest::currentTestFailed())
        qWarning().noquote() << "units:\n" << trace;
}

void VoiceChain::startUnits(const QStringList &options) {
    units.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    units.start(UNIT_SIMULATOR_EXECUTABLE,
                QStringList{"--console", "--no-sound", "--reply-delay", "0", "--workdir",
                            folder.path(), "--com", "1", "--voice-dir", folder.filePath("voice")} +
                    options);
    QVERIFY2(units.waitForStarted(5000), qPrintable(units.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(trace.contains("comports.txt in "), 10000);
}

void VoiceChain::callSoundsAsItsRowsJoined_data() {
    QTest::addColumn<bool>("download");
    QTest::newRow("downloaded by the server") << true;
    QTest::newRow("voice memory at start-up") << false;
}

void VoiceChain::callSoundsAsItsRowsJoined() {
    QFETCH(bool, download);
    ScriptedPrompts prompts;
    QtSerialPort port;
    Server server(folder.path(), prompts, port);
    server.settings.setComportindex(0);

    if (download) {
        startUnits({});
        if (QTest::currentTestFailed())
            return;
        // "Betöltés" of the generated list, "Összeállítás", then "Letöltés" to the displays.
        prompts.openAnswers << listFile;
        server.voiceList.Betlts2Click();
        QCOMPARE(server.voiceList.listfile(), listFile);
        QVERIFY(server.promBuilder.sszellts1Click());
        server.promDownload.Letlts1Click(PromDownload::DPY);
        QTRY_VERIFY_WITH_TIMEOUT(trace.contains("voice download for the display complete"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!server.promDownload.running(), 10000);
    } else {
        QProcess build;
        build.setWorkingDirectory(folder.path());
        build.setProcessChannelMode(QProcess::ForwardedChannels);
        build.start(VOICE_MEMORY_EXECUTABLE, {listFile, "voice-memory.bin"});
        QVERIFY(build.waitForFinished(30000));
        QCOMPARE(build.exitCode(), 0);
        startUnits({"--voice-memory", folder.filePath("voice-memory.bin")});
        if (QTest::currentTestFailed())
            return;
    }

    // Ticket 17 is called to counter 3 (counter index 2).
    server.queues.armCall(17, 2);
    server.cycle.sendnextcalling();
    QTRY_VERIFY_WITH_TIMEOUT(trace.contains("voice display  17: "), 20000);
    QVERIFY(trace.contains("display call  17 -> counter 3, voice codes 01 02 2A 37 0C 40 07 02 "
                           "33 50 FF"));
    const QByteArray wav = readFile(folder.filePath("voice/display.wav"));
    const QByteArray expected = joinedSamples(rowsOf17At3);
    QVERIFY(expected.size() > 10 * 528);
    QCOMPARE(wav.mid(44).size(), expected.size());
    QVERIFY(wav.mid(44) == expected);
    QCOMPARE(prompts.errors, QStringList());
    QVERIFY2(stopProcess(units), "the units did not close cleanly");
}

QTEST_MAIN(VoiceChain)
#include "tst_voicedownload.moc"
