// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/exactwindowtitle.h"
#include "support/ipconfigfile.h"
#include "support/scriptedprompts.h"
#include "support/x11windowname.h"
#include "terminal/terminal.h"
#include "terminal/ui/tform1.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

// The terminal's caption as the X server holds it, not only as the window has it: no
// program name is added, and an empty caption stays empty.
class TestTerminalCaption : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void windowSystemGetsExactlyTheCaption();
};

void TestTerminalCaption::initTestCase() {
    setProgramName(QStringLiteral("Tellamo"));
}

void TestTerminalCaption::windowSystemGetsExactlyTheCaption() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTemporaryDir dir;
    QVERIFY(writeIpconfigFile(dir.path(), "127.0.0.1", server.serverPort(), -1));
    ScriptedPrompts prompts;
    Terminal terminal(dir.path(), prompts);
    TForm1 window(terminal);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString product = QStringLiteral("Kalvoró Terminál - KORVANTEX Bt. 2010");
    QCOMPARE(window.windowTitle(), product);
    QTRY_COMPARE(x11WindowName(window), product);

    // Connected, with no counter selected: the caption is empty.
    terminal.start();
    QTRY_VERIFY_WITH_TIMEOUT(terminal.connection.isConnected(), 5000);
    terminal.Timer1Timer();
    QCOMPARE(window.windowTitle(), QString());
    QTRY_COMPARE(x11WindowName(window), QString());

    terminal.counters.append(QStringLiteral("4. Nagy Gábor"));
    terminal.counters.select(0);
    terminal.Timer1Timer();
    QTRY_COMPARE(x11WindowName(window), QStringLiteral("4. Nagy Gábor"));

    terminal.connection.close();
    terminal.Timer1Timer();
    QTRY_COMPARE(x11WindowName(window), product);
    QVERIFY(prompts.errors.isEmpty());
}

QTEST_MAIN(TestTerminalCaption)
#include "tst_terminalcaption_x11.moc"
