// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/exactwindowtitle.h"
#include "server/ui/tform1.h"
#include "support/server/serverwithfakes.h"
#include "support/x11windowname.h"

#include <QtTest>

// The server window's caption as the X server holds it: the program's title alone,
// with nothing added.
class TestServerCaption : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void windowSystemGetsExactlyTheCaption();
};

void TestServerCaption::initTestCase() {
    setProgramName(QStringLiteral("Vorenta"));
}

void TestServerCaption::windowSystemGetsExactlyTheCaption() {
    ServerWithFakes f;
    TForm1 window(f.server);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("Vorenta"));
    QTRY_COMPARE(x11WindowName(window), QStringLiteral("Vorenta"));
}

QTEST_MAIN(TestServerCaption)
#include "tst_servercaption_x11.moc"
