// SPDX-License-Identifier: GPL-3.0-or-later
// The board's announcement on the real programs: the unit simulator presses, the server
// runs with its web pages and an empty sample grid (as after every start), web.ini names
// the sample list file, a clerk takes the customer; the announcement of that call fetched
// over HTTP is the call's samples, as the display units got its codes, byte for byte.
#include "common/codepage.h"
#include "common/textfile.h"
#include "support/samplewav.h"
#include "systemrun.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QtTest>

namespace {
QByteArray sampleData(int sample) {
    return pattern(300 + 7 * sample, char(sample));
}
} // namespace

class BoardAnnouncement : public SystemFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void calledTicketIsSpokenAsTheUnitsGotIt();
};

void BoardAnnouncement::calledTicketIsSpokenAsTheUnitsGotIt() {
    const QDir dir(folder.path());
    QVERIFY(dir.mkpath("samples"));
    QList<QByteArray> list;
    for (int sample = 0; sample < 132; ++sample) {
        const QString path = dir.filePath(QStringLiteral("samples/%1.wav").arg(sample));
        QVERIFY(writeWholeFile(path, wav(sampleData(sample))));
        list << "minta" << toCodepage(path);
    }
    QVERIFY(writeWholeFile(dir.filePath("hangok.txt"), joinLines(list)));
    const quint16 webPort = systemrun::freeLoopbackPort();
    QVERIFY(webPort != 0);
    QVERIFY(
        writeWholeFile(dir.filePath("web.ini"),
                       QStringLiteral("[web]\nport=%1\naddress=127.0.0.1\nvoicelist=hangok.txt\n")
                           .arg(webPort)
                           .toUtf8()));

    startUnits({"--console", "--no-sound", "--press", "1"});
    if (QTest::currentTestFailed())
        return;
    systemrun::startServer(server, folder.path());
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(trace.contains("printed ticket   1"), 20000);
    QVERIFY2(connectClerk(), "the server's listener did not open");
    clerk.write("NN0");
    const QRegularExpression called(
        R"(display call +1 -> counter 1, voice codes ((?:[0-9A-F]{2} )*)FF\n)");
    QTRY_VERIFY_WITH_TIMEOUT(called.match(trace).hasMatch(), 20000);

    QByteArray expected;
    for (const QString &code : called.match(trace).captured(1).split(' ', Qt::SkipEmptyParts)) {
        expected += asUnitsHoldIt(sampleData(code.toInt(nullptr, 16)));
    }
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(
        QUrl(QStringLiteral("http://127.0.0.1:%1/announcement?ticket=1&counter=1").arg(webPort)))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    const QByteArray body = reply->readAll();
    QCOMPARE(body.left(4), QByteArray("RIFF"));
    QVERIFY(body.mid(44) == expected);

    clerk.abort();
    QVERIFY2(stopProcess(server), "the server did not close cleanly");
}

QTEST_MAIN(BoardAnnouncement)
#include "tst_boardannouncement.moc"
