// SPDX-License-Identifier: GPL-3.0-or-later
// The voice memory the units start with: read from a file, taken only when it is a whole
// image, and then the same in the display and the printer.
#include "tools/unitsim/voicememory.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestVoiceMemoryFile : public QObject {
    Q_OBJECT

private slots:
    void onlyWholeImagesAreTaken_data() {
        QTest::addColumn<qsizetype>("size"); // -1: no file
        QTest::addColumn<bool>("taken");
        QTest::newRow("no such file") << qsizetype(-1) << false;
        QTest::newRow("empty") << qsizetype(0) << false;
        QTest::newRow("part of a page") << qsizetype(1000) << false;
        QTest::newRow("the directory page alone") << qsizetype(528) << true;
        QTest::newRow("directory and two pages") << qsizetype(3 * 528) << true;
    }

    void onlyWholeImagesAreTaken() {
        QFETCH(qsizetype, size);
        QFETCH(bool, taken);
        QTemporaryDir folder;
        const QString path = folder.filePath("voice-memory.bin");
        QByteArray image(qMax<qsizetype>(size, 0), '\0');
        // Sample 0x31 on page 1, one page long.
        if (size >= 2 * 528) {
            image[4 * 0x31] = 1;
            image[4 * 0x31 + 2] = 1;
            image.replace(528, 528, QByteArray(528, '\x31'));
        }
        if (size >= 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(image);
        }

        VoiceMemory memory;
        QString error;
        QCOMPARE(memory.loadFile(path, &error), taken);
        QCOMPARE(error.isEmpty(), taken);
        QCOMPARE(error.contains(path), !taken);
        for (const UnitKind kind : {UnitKind::Display, UnitKind::Printer}) {
            QCOMPARE(memory.hasImage(kind), taken);
            QCOMPARE(memory.image(kind), taken ? image : QByteArray());
        }
        if (size >= 2 * 528)
            QCOMPARE(memory.samples(UnitKind::Printer, "\x31\xFF"), QByteArray(528, '\x31'));
    }
};

QTEST_MAIN(TestVoiceMemoryFile)
#include "tst_voicememoryfile.moc"
