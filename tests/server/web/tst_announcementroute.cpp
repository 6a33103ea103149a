// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/codepage.h"
#include "common/textfile.h"
#include "server/web/webserver.h"
#include "server/web/websettings.h"
#include "support/samplewav.h"
#include "support/server/serverwithfakes.h"

#include <memory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

// /announcement of a running server, asked over real loopback HTTP: the WAV of a call
// joined from the sample list (the grid, else the list file web.ini names), read again
// at every call, and the answers to what can't be spoken.
namespace {
// Every sample number gets a file of its own length and bytes.
QByteArray sampleData(int sample) {
    // Sample 0x07 is 212 + 21 = 233 bytes long and sample 0x50 is 212 + 240 = 452, so a wrong
    // sample or a wrong order changes the joined sound.
    return pattern(212 + 3 * sample, char(sample));
}

// Ticket 17 to counter 3 as the display units get it: "egy" "tizen-" "hét" ... "három".
const QList<int> callOf17To3{0x01, 0x02, 0x2A, 0x37, 0x0C, 0x40, 0x07, 0x02, 0x33, 0x50};
} // namespace

// The sample files and the list file are written once, in initTestCase, and shared by all tests,
// so a test that needs different content writes a file of its own. init gives each test a new
// server and new pages, with all samples in the grid and no list file. Tests then change the grid
// or restart the pages, send requests, and compare the sound after the WAV header with what
// expectedSamples joins from the same sample data.
class TestAnnouncementRoute : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void answersACall_data();
    void answersACall();
    void speaksFromTheGridElseTheListFile();
    void replacedSampleIsHeardAtTheNextCall();
    void refusesUnusableSampleAndTooLongSound();

private:
    struct Reply {
        // Stays 0 when no answer came in time, a value that none of the tests expects.
        int status = 0;
        QByteArray contentType;
        QByteArray cacheControl;
        QByteArray body;
    };
    Reply request(const QString &path, const QByteArray &method = "GET");
    void startPages(const QString &listFile, const WebLimits &limits = {});
    void showInGrid(const QStringList &paths);
    QByteArray expectedSamples(const QList<int> &codes) const;

    QTemporaryDir samples;
    QStringList paths;
    QString listFile;
    std::unique_ptr<ServerWithFakes> office;
    // Declared after office, so it is destroyed first; it works on the server that office owns.
    std::unique_ptr<WebServer> web;
    QNetworkAccessManager network;
};

void TestAnnouncementRoute::initTestCase() {
    QVERIFY(samples.isValid());
    QList<QByteArray> lines;
    for (int sample = 0; sample < 132; ++sample) {
        const QString path = samples.filePath(QStringLiteral("%1.wav").arg(sample));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(wav(sampleData(sample)));
        paths << path;
        // Two lines per sample, text and path, in the order the sample list reads them. The path
        // goes in as code page bytes, like the rest of such a file.
        lines << "minta" << toCodepage(path);
    }
    listFile = samples.filePath("hangok.txt");
    QVERIFY(writeWholeFile(listFile, joinLines(lines)));
}

void TestAnnouncementRoute::init() {
    // The pages refer to the old office's server, so they must be gone before office is replaced.
    web.reset();
    office = std::make_unique<ServerWithFakes>();
    startPages({});
    showInGrid(paths);
}

void TestAnnouncementRoute::startPages(const QString &voiceList, const WebLimits &limits) {
    // The new WebServer is constructed before the assignment destroys an old one, so callers empty
    // web first to avoid two at once.
    web = std::make_unique<WebServer>(office->server, limits);
    WebSettings settings;
    settings.address = QHostAddress::LocalHost;
    settings.voiceList = voiceList;
    QString error;
    // A failed check returns from this helper alone; the calling test is marked as failed but runs
    // on.
    QVERIFY2(web->listen(settings, error), qPrintable(error));
}

void TestAnnouncementRoute::showInGrid(const QStringList &gridPaths) {
    // Writes all 132 rows, sample n into row n + 1 below the titles. value() gives an empty string
    // past the end of the list, so an empty list clears the whole path column.
    for (int sample = 0; sample < 132; ++sample)
        office->server.voiceList.StringGrid1.setCell(VoiceSampleList::pathColumn, sample + 1,
                                                     toCodepage(gridPaths.value(sample)));
}

TestAnnouncementRoute::Reply TestAnnouncementRoute::request(const QString &path,
                                                            const QByteArray &method) {
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(web->port()).arg(path)));
    std::unique_ptr<QNetworkReply> reply(method == "HEAD" ? network.head(request)
                                                          : network.get(request));
    // The spy is in place before the event loop runs again, so the finished signal can't slip by.
    // wait() runs that loop for up to 10 seconds.
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(10000))
        return {};
    // An answer with an error status still carries its headers and body, so the 400, 404 and 500
    // pages can be checked the same way.
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->rawHeader("Content-Type"), reply->rawHeader("Cache-Control"), reply->readAll()};
}

QByteArray TestAnnouncementRoute::expectedSamples(const QList<int> &codes) const {
    QByteArray joined;
    // Codes may repeat, and each occurrence adds its sound again, as 0x02 does in callOf17To3.
    for (const int code : codes)
        joined += asUnitsHoldIt(sampleData(code));
    return joined;
}

void TestAnnouncementRoute::answersACall_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");

    QTest::newRow("ticket 17 to counter 3") << "ticket=17&counter=3" << 200;
    QTest::newRow("ticket 0 speaks nothing") << "ticket=0&counter=3" << 400;
    QTest::newRow("beyond the call table") << "ticket=1000&counter=3" << 400;
    QTest::newRow("no ticket") << "counter=3" << 400;
    QTest::newRow("empty ticket") << "ticket=&counter=3" << 400;
    // %2B and %20 reach the route as a plus sign and a space. A lenient number conversion would
    // read both as 17, but the route must refuse them.
    QTest::newRow("ticket with a sign") << "ticket=%2B17&counter=3" << 400;
    QTest::newRow("ticket with a space") << "ticket=%2017&counter=3" << 400;
    QTest::newRow("ticket not a number") << "ticket=---&counter=3" << 400;
    QTest::newRow("counter 0") << "ticket=17&counter=0" << 400;
    QTest::newRow("counter 9") << "ticket=17&counter=9" << 400;
    QTest::newRow("counter index 2 is not counter 3") << "ticket=17&counter=02" << 400;
    QTest::newRow("no counter") << "ticket=17" << 400;
}

void TestAnnouncementRoute::answersACall() {
    QFETCH(QString, query);
    QFETCH(int, status);

    // QTRY_COMPARE sends a new request on each try until the status fits or its time runs out. The
    // reply examined below comes from one more request.
    QTRY_COMPARE(request("/announcement?" + query).status, status);
    const Reply reply = request("/announcement?" + query);
    // Checked before the branch, so refusals must not be cached either.
    QCOMPARE(reply.cacheControl, QByteArray("no-store"));
    if (status != 200) {
        QCOMPARE(reply.contentType, QByteArray("text/html; charset=utf-8"));
        return;
    }
    QCOMPARE(reply.contentType, QByteArray("audio/wav"));
    QCOMPARE(reply.body.left(4), QByteArray("RIFF"));
    // The sound starts after the 44 bytes of the WAV header. The comparison uses the codes of
    // ticket 17 to counter 3, so a data row that expects 200 for another call would need its own
    // codes.
    QVERIFY(reply.body.mid(44) == expectedSamples(callOf17To3));
    const Reply head = request("/announcement?" + query, "HEAD");
    QCOMPARE(head.status, 200);
    QCOMPARE(head.contentType, QByteArray("audio/wav"));
    // HEAD gives the status and type of the GET, without the sound.
    QCOMPARE(head.body, QByteArray());
}

void TestAnnouncementRoute::speaksFromTheGridElseTheListFile() {
    const QString call = QStringLiteral("/announcement?ticket=17&counter=3");
    // An empty grid and no list file: nothing to say.
    showInGrid({});
    // The call itself is valid, so the answer is 404, not the 400 of a bad query.
    QTRY_COMPARE(request(call).status, 404);

    // The list file named in web.ini speaks while the grid is empty.
    web.reset();
    startPages(listFile);
    QCOMPARE(request(call).body.mid(44), expectedSamples(callOf17To3));

    // Once the operator's grid names a file, the grid speaks: here only sample 0x02.
    QStringList onlyTwo(132);
    // The call uses 0x02 twice, so its sound is expected twice. The samples without a path are
    // skipped without an error, and the list file doesn't fill the gaps.
    onlyTwo[0x02] = paths[0x02];
    showInGrid(onlyTwo);
    QTRY_COMPARE(request(call).body.mid(44), expectedSamples({0x02, 0x02}));

    // A list file that can't be read is no list.
    web.reset();
    startPages(samples.filePath("nosuch.txt"));
    showInGrid({});
    QTRY_COMPARE(request(call).status, 404);
}

void TestAnnouncementRoute::replacedSampleIsHeardAtTheNextCall() {
    const QString call = QStringLiteral("/announcement?ticket=17&counter=3");
    QTRY_COMPARE(request(call).body.mid(44), expectedSamples(callOf17To3));
    const QString replaced = samples.filePath("replaced.wav");
    QFile file(replaced);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(wav(QByteArray(1000, 'x')));
    // Closing writes out what is buffered, so the request reads the complete file.
    file.close();
    QStringList list = paths;
    // 0x40 is the sixth code of the call, so its neighbours show that the rest is unchanged.
    list[0x40] = replaced;
    showInGrid(list);
    QByteArray expected;
    for (const int code : callOf17To3)
        expected += code == 0x40 ? QByteArray(1000, 'x') + QByteArray(56, '\0')
                                 : asUnitsHoldIt(sampleData(code));
    QTRY_COMPARE(request(call).body.mid(44), expected);

    // The same path with new content: read again, not kept from the call before.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(wav(QByteArray(300, 'y')));
    file.close();
    expected.clear();
    for (const int code : callOf17To3)
        expected += code == 0x40 ? QByteArray(300, 'y') + QByteArray(228, '\0')
                                 : asUnitsHoldIt(sampleData(code));
    // A single request with no retries: the grid hasn't changed, so the very next call must
    // already have the new content.
    QCOMPARE(request(call).body.mid(44), expected);
}

void TestAnnouncementRoute::refusesUnusableSampleAndTooLongSound() {
    const QString call = QStringLiteral("/announcement?ticket=17&counter=3");
    const QString stereo = samples.filePath("stereo.wav");
    QFile file(stereo);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(wav(pattern(600, 1), 1, 2));
    file.close();
    QStringList list = paths;
    // 0x37 is among the codes of this call. A sample with an empty path is skipped, but one whose
    // file can't be used fails the whole call.
    list[0x37] = stereo;
    showInGrid(list);
    QTRY_COMPARE(request(call).status, 500);
    QVERIFY(QString::fromUtf8(request(call).body).contains("Csak mono csatorna"));

    // One page less than the call's samples take.
    WebLimits limits;
    // Taking 528 bytes off the exact size sets the limit one page too low, the closest refusal
    // when sound comes in whole pages.
    limits.announcementBytes = int(expectedSamples(callOf17To3).size()) - 528;
    // Limits are given to the constructor, so the pages have to be built anew.
    web.reset();
    startPages({}, limits);
    showInGrid(paths);
    QTRY_COMPARE(request(call).status, 500);
    QVERIFY(QString::fromUtf8(request(call).body).contains("hosszabb lenne"));
}

QTEST_MAIN(TestAnnouncementRoute)
#include "tst_announcementroute.moc"
