// SPDX-License-Identifier: GPL-3.0-or-later
// A clerk's take across a network blip, on the real server: the clerk sits in a network
// namespace of its own, joined to the server by a virtual link; the link goes down for a
// few seconds while the clerk polls and takes the next customer, and comes up again.
// The system then sends the clerk's queued requests in one piece, and the take must not
// be lost among them.
#include "officeday.h"

#include <QtTest>

class NetworkBlip : public SystemFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    // The namespace goes, and with it both ends of the link.
    void cleanupTestCase() { ip({"netns", "del", space}); }
    void init() { setUp(); }
    void cleanup();
    void takeQueuedDuringABlipIsDone();

private:
    bool ip(const QStringList &arguments) { return officeday::run("ip", arguments); }

    const QString space = QStringLiteral("vorenta-blip-%1").arg(QCoreApplication::applicationPid());
    const QString hostSide =
        QStringLiteral("vbh%1").arg(QCoreApplication::applicationPid() % 100000);
    const QString clerkSide =
        QStringLiteral("vbc%1").arg(QCoreApplication::applicationPid() % 100000);
    QProcess remoteClerk;
};

void NetworkBlip::initTestCase() {
#ifdef SANITIZED_BUILD
    QSKIP("skipped: the blip checks the network's timing, not memory safety; it runs in the "
          "normal build");
#endif
    if (!ip({"netns", "add", space}))
        QSKIP("network namespaces can't be made here (needs root and the ip tool)");
    QVERIFY(ip({"link", "add", hostSide, "type", "veth", "peer", "name", clerkSide}));
    QVERIFY(ip({"link", "set", clerkSide, "netns", space}));
    QVERIFY(ip({"addr", "add", "10.213.40.1/30", "dev", hostSide}));
    QVERIFY(ip({"link", "set", hostSide, "up"}));
    QVERIFY(ip({"-n", space, "addr", "add", "10.213.40.2/30", "dev", clerkSide}));
    QVERIFY(ip({"-n", space, "link", "set", clerkSide, "up"}));
    QVERIFY(ip({"-n", space, "link", "set", "lo", "up"}));
}

void NetworkBlip::cleanup() {
    remoteClerk.kill();
    remoteClerk.waitForFinished(5000);
    ip({"link", "set", hostSide, "up"});
    tearDown();
}

void NetworkBlip::takeQueuedDuringABlipIsDone() {
    startOffice({"--console", "--no-sound", "--press", "1"});
    QCOMPARE(officeday::status(clerk, 0).next, QByteArray("1"));

    // The clerk of counter 1 over the virtual link, one send per request as a terminal
    // does; it waits for the test's word before the requests of the blip.
    const QString script = QStringLiteral(R"(
        exec 3<>/dev/tcp/10.213.40.1/%1 || exit 1
        printf RS0 >&3; sleep 0.5; echo ready
        read word
        printf RS0 >&3; sleep 0.4; printf NN0 >&3; sleep 0.4; printf RS0 >&3; echo sent
        exec cat <&3 >/dev/null)")
                               .arg(port);
    remoteClerk.start("ip", {"netns", "exec", space, "bash", "-c", script});
    QVERIFY(remoteClerk.waitForStarted(5000));
    QByteArray said;
    const auto clerkSays = [&](const QByteArray &word) {
        return QTest::qWaitFor(
                   [&] {
                       said += remoteClerk.readAllStandardOutput();
                       return said.contains(word) || remoteClerk.state() != QProcess::Running;
                   },
                   10000) &&
               said.contains(word);
    };
    QVERIFY2(clerkSays("ready"), remoteClerk.readAllStandardError().constData());

    QVERIFY(ip({"link", "set", hostSide, "down"}));
    remoteClerk.write("go\n");
    QVERIFY2(clerkSays("sent"), remoteClerk.readAllStandardError().constData());
    // Long enough for several of the system's resends, which gather the queued requests.
    QTest::qWait(4000);
    QVERIFY(ip({"link", "set", hostSide, "up"}));

    // The queued requests arrive together when the system sends them again; the take is
    // among them: ticket 1 leaves the queue and is called to counter 1.
    QTRY_VERIFY_WITH_TIMEOUT(trace.contains(QRegularExpression("display call +1 -> counter 1")),
                             20000);
    QCOMPARE(officeday::status(clerk, 0).next, QByteArray("---"));
}

QTEST_MAIN(NetworkBlip)
#include "tst_networkblip.moc"
