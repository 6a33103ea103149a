// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/serversettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/fsuid.h>
#include <unistd.h>

// configdata.dat: reading every variant a folder may hold, and writing it back.
class TestServerSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsRecord_data();
    void readsRecord();
    void writesTenBytesFieldByField();
    void readOnlyFileIsStillReadAndNeverWritten();
    void changedSettingIsStoredAtOnce();
    void barsFollowTheirRanges();
    void unreadableFileGivesPort10000AndSaysWhy();
};

namespace {
// Runs this thread's file accesses as another user while it lives, when the test runs as
// root (whose file accesses pass every permission check); otherwise it does nothing.
class FilesystemUser {
public:
    explicit FilesystemUser(uid_t uid) : root(geteuid() == 0) {
        if (root)
            setfsuid(uid);
    }
    ~FilesystemUser() {
        if (root)
            setfsuid(0);
    }
    FilesystemUser(const FilesystemUser &) = delete;
    FilesystemUser &operator=(const FilesystemUser &) = delete;

private:
    bool root;
};

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray result;
    for (int value : values)
        result.append(char(value));
    return result;
}
} // namespace

void TestServerSettings::readsRecord_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("comportindex");
    QTest::addColumn<int>("tcpport");
    QTest::addColumn<int>("cuttime");
    QTest::addColumn<int>("dpyvolume");
    QTest::addColumn<int>("prnvolume");
    QTest::addColumn<int>("repeatnum");
    QTest::addColumn<bool>("noted");

    // A missing file and a port of 0 both give the example's port 10000: the system's
    // choice of a free port would be a port no clerk terminal knows. Port 0 in a file is
    // said in the log; a missing file is a first start and needs no word.
    QTest::newRow("no file: defaults, port 10000")
        << false << QByteArray() << 0 << 10000 << 80 << 0 << 0 << 1 << false;
    QTest::newRow("full record, little-endian")
        << true << bytes({3, 0, 0, 0, 0x10, 0x27, 100, 20, 30, 4}) << 3 << 10000 << 100 << 20 << 30
        << 4 << false;
    QTest::newRow("negative port index")
        << true << bytes({0xff, 0xff, 0xff, 0xff, 1, 0, 80, 0, 0, 1}) << -1 << 1 << 80 << 0 << 0
        << 1 << false;
    QTest::newRow("4 bytes set only the comport; port 0 refused")
        << true << bytes({5, 0, 0, 0}) << 5 << 10000 << 80 << 0 << 0 << 1 << true;
    QTest::newRow("empty file: port 0 refused")
        << true << QByteArray() << 0 << 10000 << 80 << 0 << 0 << 1 << true;
    QTest::newRow("repeat 9 is brought to 5")
        << true << bytes({0, 0, 0, 0, 1, 0, 80, 0, 0, 9}) << 0 << 1 << 80 << 0 << 0 << 5 << false;
    QTest::newRow("repeat 0 is brought to 1")
        << true << bytes({0, 0, 0, 0, 1, 0, 80, 0, 0, 0}) << 0 << 1 << 80 << 0 << 0 << 1 << false;
    QTest::newRow("cut 200 is brought to 140, port 0 refused")
        << true << bytes({0, 0, 0, 0, 0, 0, 200, 0, 0, 1}) << 0 << 10000 << 140 << 0 << 0 << 1
        << true;
    QTest::newRow("bytes beyond 10 ignored")
        << true << bytes({1, 0, 0, 0, 2, 0, 90, 5, 6, 2, 77, 88}) << 1 << 2 << 90 << 5 << 6 << 2
        << false;
}

void TestServerSettings::readsRecord() {
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    if (fileExists) {
        QFile file(dir.filePath(QStringLiteral("configdata.dat")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    ServerSettings settings(dir.path());
    const QString note = settings.load();
    QTEST(!note.isEmpty(), "noted");
    if (!note.isEmpty())
        QVERIFY2(note.contains(QStringLiteral("port 10000")), qPrintable(note));
    QTEST(int(settings.comportindex()), "comportindex");
    QTEST(int(settings.tcpport()), "tcpport");
    QTEST(settings.cutTimePosition(), "cuttime");
    QTEST(settings.dpyVolumePosition(), "dpyvolume");
    QTEST(settings.prnVolumePosition(), "prnvolume");
    QTEST(settings.repeatnum(), "repeatnum");
}

void TestServerSettings::readOnlyFileIsStillReadAndNeverWritten() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("configdata.dat"));
    const QByteArray record = bytes({2, 0, 0, 0, 0x10, 0x27, 100, 20, 30, 4});
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(record);
    }
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(QFile::setPermissions(dir.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
    // Root may write any file: the check runs as nobody, as an operator's account would.
    const FilesystemUser nobody(65534);
    ServerSettings settings(dir.path());
    settings.load();
    QCOMPARE(settings.comportindex(), 2);
    QCOMPARE(settings.tcpport(), quint16(10000));
    QCOMPARE(settings.cutTimePosition(), 100);
    QCOMPARE(settings.repeatnum(), 4);

    settings.setTcpport(20000);
    settings.storeIfChanged();
    settings.save();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), record);
}

// A setting the operator changes is in the file by the next status tick, without waiting
// for the shutdown a crash would skip; nothing is written while nothing changed.
void TestServerSettings::changedSettingIsStoredAtOnce() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("configdata.dat"));
    ServerSettings settings(dir.path());
    settings.load();
    settings.storeIfChanged();
    QVERIFY2(!QFile::exists(path), "a first start creates the file only once something changed");

    settings.setTcpport(10000);
    settings.setRepeatPosition(4);
    settings.storeIfChanged();
    const auto fileContent = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };
    QCOMPARE(fileContent(), bytes({0, 0, 0, 0, 0x10, 0x27, 80, 0, 0, 2}));

    // Unchanged settings leave the file alone, whatever it holds now.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("other");
    }
    settings.setTcpport(10000);
    settings.storeIfChanged();
    QCOMPARE(fileContent(), QByteArray("other"));

    // A fresh start reads what was stored before the "crash".
    settings.setDpyVolumePosition(9);
    settings.storeIfChanged();
    ServerSettings restarted(dir.path());
    restarted.load();
    QCOMPARE(restarted.record(), settings.record());
}

void TestServerSettings::writesTenBytesFieldByField() {
    QTemporaryDir dir;
    ServerSettings settings(dir.path());
    settings.load();
    settings.setComportindex(-1);
    settings.setTcpport(0x1234);
    settings.setCutTimePosition(100);
    settings.setDpyVolumePosition(7);
    settings.setPrnVolumePosition(255);
    settings.setRepeatPosition(2);
    settings.save();

    QFile file(dir.filePath(QStringLiteral("configdata.dat")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes({0xff, 0xff, 0xff, 0xff, 0x34, 0x12, 100, 7, 255, 4}));
}

void TestServerSettings::barsFollowTheirRanges() {
    QTemporaryDir dir;
    ServerSettings settings(dir.path());
    settings.setDpyVolumePosition(0);
    settings.setPrnVolumePosition(55);
    settings.setCutTimePosition(80);
    settings.setRepeatPosition(1);
    QCOMPARE(settings.dpyVolume(), 255);
    QCOMPARE(settings.prnVolume(), 200);
    QCOMPARE(settings.cutTime(), 140);
    QCOMPARE(settings.repeatnum(), 5);

    settings.setCutTimePosition(300);
    settings.setRepeatPosition(9);
    QCOMPARE(settings.cutTime(), 80);
    QCOMPARE(settings.repeatnum(), 1);
}

// A configdata.dat that is there but can't be read (here a folder of that name, which no
// user can read as a file) gives the defaults with port 10000, and the log says why.
void TestServerSettings::unreadableFileGivesPort10000AndSaysWhy() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("configdata.dat"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("configdata.dat")));
    ServerSettings settings(dir.path());
    const QString note = settings.load();
    QCOMPARE(settings.tcpport(), quint16(10000));
    QCOMPARE(settings.comportindex(), 0);
    QVERIFY2(note.startsWith(path + QStringLiteral(" cannot be read (")),
             qPrintable(note.isEmpty() ? QStringLiteral("(no note)") : note));
}

QTEST_GUILESS_MAIN(TestServerSettings)
#include "tst_serversettings.moc"
