// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ipconfigfile.h"
#include "support/scriptedprompts.h"
#include "terminal/terminal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString productCaption = QStringLiteral("Kalvoró Terminál - KORVANTEX Bt. 2010");

// A terminal in a temporary working folder, started without reaching any server.
struct TerminalFixture {
    // Members are destroyed in reverse order: the terminal goes before the prompts it was given,
    // and the folder is removed last.
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    // Built in start() and not with the fixture, so that a test can first put an ipconfig.dat in
    // the folder for the terminal to load.
    std::unique_ptr<Terminal> terminal;

    void start() {
        terminal = std::make_unique<Terminal>(dir.path(), prompts);
        terminal->start();
    }
    // Setup chosen and the password typed and entered.
    void enterSetup(const QString &password = QStringLiteral("Ravos907")) {
        // Calls the handlers in the order a user would trigger them. Setup1Click opens the prompt
        // and stops Timer1, and onPasswordEntered then judges the text set in between. Whether
        // setup view opened has to be checked by the caller.
        terminal->setup.Setup1Click();
        terminal->setup.passwordText = password;
        terminal->setup.onPasswordEntered();
    }
};
} // namespace

// Drives a Terminal without widgets, by calling its handlers and setting its text fields as a
// window would. Error boxes land in ScriptedPrompts, where tests compare or count them, and
// ipconfig.dat is read back for the stored bytes. Tests often clear the errors after start(),
// because the start itself can report one. A window height of 400 means normal view and 500 means
// setup view.
class TestTerminalSetup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsWithoutIpconfigDat();
    void emptyHostShowsDisconnectAndNoAddress();
    void hostThatIsNoAddressFailsTheAttempt_data();
    void hostThatIsNoAddressFailsTheAttempt();
    void captionUnconnectedIsTheProductName();
    void logKeepsNewest100Lines();
    void rightPasswordOpensSetupView();
    void wrongPasswordKeepsNormalViewAndPolls();
    void leavingPromptEnablesTimer_data();
    void leavingPromptEnablesTimer();
    void enterInHostAndPortFields_data();
    void enterInHostAndPortFields();
    void saveWritesSettingsAndPassword();
    void saveWithoutConnectionStoresNoCounter();
    void saveWithBadPortStops();
    void cancelKeepsSettings();
    void changedPasswordOpensSetupNextTime();
    void reportsUnwritableIpconfig();
};

void TestTerminalSetup::startsWithoutIpconfigDat() {
    TerminalFixture f;
    f.start();
    Terminal &t = *f.terminal;
    // The box names the file it could not find.
    QCOMPARE(f.prompts.errors,
             QStringList{QStringLiteral("File not found.\n") + f.dir.filePath("ipconfig.dat")});
    QCOMPARE(t.callPanel.nextTicketText(), QByteArray("999 "));
    QCOMPARE(t.callPanel.waitingText(), QByteArray("999 "));
    QCOMPARE(t.setup.hostText, QString());
    QCOMPARE(t.setup.portText, QStringLiteral("10000"));
    QCOMPARE(t.errorPanel.position(), QPoint(8, 88));
    QCOMPARE(t.errorPanel.flags(), QByteArray());
    QVERIFY(t.Timer1.isActive());
    QVERIFY(t.log.lines().isEmpty());
    QVERIFY(!t.connection.isActive());
}

void TestTerminalSetup::emptyHostShowsDisconnectAndNoAddress() {
    TerminalFixture f;
    // The file is readable but its host is empty, which is a different case from a missing file:
    // the start tries to connect and gives up at once.
    QVERIFY(writeIpconfigFile(f.dir.path(), "", 10000, 0));
    f.start();
    Terminal &t = *f.terminal;
    QCOMPARE(f.prompts.errors, QStringList{QStringLiteral("No address specified.")});
    QVERIFY(t.errorPanel.isVisible());
    QCOMPARE(t.errorPanel.caption(), QStringLiteral("TCP DISCONNECT"));
    QCOMPARE(t.errorPanel.position(), QPoint(8, 56));
    QCOMPARE(t.callPanel.nextTicketText(), QByteArray("---"));
    QVERIFY(!t.Timer1.isActive());
    // The attempt ends before "CONNECTING..." would be logged.
    QVERIFY(t.log.lines().isEmpty());
    // From the menu the action ends there: the count of chunks stays.
    t.connection.msgcount = 7;
    t.connection.Csatalkozs1Click();
    QCOMPARE(t.connection.msgcount, quint64(7));
    // One error came from the start and the second from the menu action.
    QCOMPARE(f.prompts.errors.size(), 2);
}

// Covers a host that is not a numeric address and ports on both sides of the range 1 to 65535. The
// record holds the port as 32 bits, so 70000 reaches the terminal unchanged.
void TestTerminalSetup::hostThatIsNoAddressFailsTheAttempt_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<qint32>("port");
    QTest::addColumn<QString>("addressLine");
    QTest::newRow("a name") << QByteArray("server.local") << 10000
                            << QStringLiteral("server.local:10000");
    QTest::newRow("port 0") << QByteArray("127.0.0.1") << 0 << QStringLiteral("127.0.0.1:0");
    QTest::newRow("port above 65535")
        << QByteArray("127.0.0.1") << 70000 << QStringLiteral("127.0.0.1:70000");
}

void TestTerminalSetup::hostThatIsNoAddressFailsTheAttempt() {
    QFETCH(QByteArray, host);
    QFETCH(qint32, port);
    QFETCH(QString, addressLine);
    TerminalFixture f;
    QVERIFY(writeIpconfigFile(f.dir.path(), host, port, 0));
    f.start();
    Terminal &t = *f.terminal;
    // The three rows fail alike: the log gets the start of the attempt, the error and then the
    // address as stored, with the invalid port still visible.
    QCOMPARE(t.log.lines(),
             (QStringList{QStringLiteral("CONNECTING..."),
                          QStringLiteral("Error connecting to server! CODE=10049"), addressLine}));
    QCOMPARE(t.errorPanel.caption(), QStringLiteral("TCP HIBA!"));
    QVERIFY(t.errorPanel.isVisible());
    QVERIFY(!t.Timer1.isActive());
    // This failure shows in the log and on the panel but opens no error box, unlike the empty
    // host.
    QVERIFY(f.prompts.errors.isEmpty());
}

void TestTerminalSetup::captionUnconnectedIsTheProductName() {
    TerminalFixture f;
    f.start();
    Terminal &t = *f.terminal;
    QCOMPARE(t.caption(), productCaption);
    t.counters.append(QStringLiteral("1. Anna"));
    t.counters.select(0);
    // Runs one timer step directly, without waiting for the interval. Even with a counter
    // selected, the caption must not change while there is no connection.
    t.Timer1Timer();
    QCOMPARE(t.caption(), productCaption);
}

void TestTerminalSetup::logKeepsNewest100Lines() {
    TerminalLog log;
    // One line more than the log holds: adding "101" pushes out "1", so "2" becomes the oldest.
    for (int i = 1; i <= 101; ++i)
        log.add(QString::number(i));
    QCOMPARE(log.lines().size(), 100);
    QCOMPARE(log.lines().first(), QStringLiteral("2"));
    QCOMPARE(log.lines().last(), QStringLiteral("101"));
}

void TestTerminalSetup::rightPasswordOpensSetupView() {
    TerminalFixture f;
    QVERIFY(writeIpconfigFile(f.dir.path(), "", 10000, 0));
    f.start();
    Terminal &t = *f.terminal;
    // The empty host left the error panel up. It is dismissed and shown again, so the check after
    // Setup1Click proves that opening the prompt hides it.
    t.Panel1Click();
    t.errorPanel.show(ErrorPanel::socketErrorCaption);
    t.setup.Setup1Click();
    QVERIFY(!t.Timer1.isActive());
    QVERIFY(!t.errorPanel.isVisible());
    QVERIFY(t.setup.isPromptVisible());
    t.setup.passwordText = QStringLiteral("Ravos907");
    t.setup.onPasswordEntered();
    QVERIFY(!t.setup.isPromptVisible());
    // The right password switches to the taller setup view and disables the Setup entry, so the
    // prompt cannot be opened a second time from there.
    QCOMPARE(t.setup.windowHeight(), 500);
    QVERIFY(!t.setup.isSetupMenuEnabled());
    QVERIFY(!t.Timer1.isActive());
    QCOMPARE(t.setup.passwordText, QStringLiteral("Ravos907"));
    // The field hiding takes the focus away; setup mode stays.
    t.setup.onPasswordFocusLost(Qt::OtherFocusReason);
    // Losing focus normally ends the prompt and starts Timer1. Here the prompt is already closed,
    // so the late event must not restart polling behind the setup view.
    QVERIFY(!t.Timer1.isActive());
    QCOMPARE(f.prompts.errors.size(), 1); // only the start-up's "No address specified."
}

void TestTerminalSetup::wrongPasswordKeepsNormalViewAndPolls() {
    TerminalFixture f;
    f.start();
    Terminal &t = *f.terminal;
    f.prompts.errors.clear();
    // Differs from the accepted password in the case of its first letter.
    f.enterSetup(QStringLiteral("ravos907"));
    QCOMPARE(f.prompts.errors, QStringList{QStringLiteral("Hibás jelszó! Próbálja újra!")});
    QVERIFY(!t.setup.isPromptVisible());
    QCOMPARE(t.setup.windowHeight(), 400);
    QVERIFY(t.setup.isSetupMenuEnabled());
    // A wrong password closes the prompt as well, so Timer1 has to run again. Otherwise the
    // terminal would stay in normal view without polling.
    QVERIFY(t.Timer1.isActive());
    // Asked again, the field still holds the earlier text.
    t.setup.Setup1Click();
    QCOMPARE(t.setup.passwordText, QStringLiteral("ravos907"));
}

// A click or Tab inside the window means the user has left the prompt. Another window, a popup or
// the menu bar takes the focus for a while, so the prompt has to survive those.
void TestTerminalSetup::leavingPromptEnablesTimer_data() {
    QTest::addColumn<Qt::FocusReason>("reason");
    QTest::addColumn<bool>("leaves");
    QTest::newRow("click elsewhere in the window") << Qt::MouseFocusReason << true;
    QTest::newRow("Tab to the next field") << Qt::TabFocusReason << true;
    QTest::newRow("another window activated") << Qt::ActiveWindowFocusReason << false;
    QTest::newRow("context menu or menu popup") << Qt::PopupFocusReason << false;
    QTest::newRow("menu bar by its key") << Qt::MenuBarFocusReason << false;
}

void TestTerminalSetup::leavingPromptEnablesTimer() {
    QFETCH(Qt::FocusReason, reason);
    QFETCH(bool, leaves);
    TerminalFixture f;
    f.start();
    Terminal &t = *f.terminal;
    t.setup.Setup1Click();
    QVERIFY(!t.Timer1.isActive());
    t.setup.onPasswordFocusLost(reason);
    QCOMPARE(t.setup.isPromptVisible(), !leaves);
    // The timer and the prompt are opposites here: Setup1Click stopped the timer, and it may run
    // again just when the prompt goes.
    QCOMPARE(t.Timer1.isActive(), leaves);
    QCOMPARE(t.setup.windowHeight(), 400);
}

// Refused ports leave 4000, the value the test puts in the file beforehand. 65535 and 65536 mark
// the upper limit, and 0 is below the lowest accepted port.
void TestTerminalSetup::enterInHostAndPortFields_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("savedHost");
    QTest::addColumn<qint32>("savedPort");
    QTest::addColumn<bool>("portRefused");
    QTest::newRow("plain") << QStringLiteral("10.1.1.2") << QStringLiteral("10001")
                           << QStringLiteral("10.1.1.2") << 10001 << false;
    // The host keeps 16 characters, up to and including the colon. A leading space and a plus sign
    // in the port are accepted, so " +9000" gives 9000.
    QTest::newRow("host cut to 16")
        << QStringLiteral("192.168.100.200:99") << QStringLiteral(" +9000")
        << QStringLiteral("192.168.100.200:") << 9000 << false;
    QTest::newRow("letters in the port") << QStringLiteral("10.1.1.2") << QStringLiteral("10a")
                                         << QStringLiteral("10.1.1.2") << 4000 << true;
    QTest::newRow("port 0") << QStringLiteral("10.1.1.2") << QStringLiteral("0")
                            << QStringLiteral("10.1.1.2") << 4000 << true;
    QTest::newRow("port 65536") << QStringLiteral("10.1.1.2") << QStringLiteral("65536")
                                << QStringLiteral("10.1.1.2") << 4000 << true;
    QTest::newRow("port 65535") << QStringLiteral("10.1.1.2") << QStringLiteral("65535")
                                << QStringLiteral("10.1.1.2") << 65535 << false;
}

void TestTerminalSetup::enterInHostAndPortFields() {
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, savedHost);
    QFETCH(qint32, savedPort);
    QFETCH(bool, portRefused);
    TerminalFixture f;
    QVERIFY(writeIpconfigFile(f.dir.path(), "", 4000, 0));
    f.start();
    f.prompts.errors.clear();
    Terminal &t = *f.terminal;
    const QByteArray fileBefore = readIpconfigFile(f.dir.path());
    t.setup.hostText = host;
    t.setup.onHostEntered();
    t.setup.portText = port;
    t.setup.onPortEntered();
    QCOMPARE(t.settings.ipconfigrec.serverhost(), savedHost);
    QCOMPARE(t.settings.ipconfigrec.serverport(), savedPort);
    QCOMPARE(f.prompts.errors,
             portRefused ? QStringList{QStringLiteral("Hibás PORT szám")} : QStringList());
    // Enter in either field changes the record in memory. The file stays as it was, because
    // writing it is left to save().
    QCOMPARE(readIpconfigFile(f.dir.path()), fileBefore);
}

void TestTerminalSetup::saveWritesSettingsAndPassword() {
    TerminalFixture f;
    QVERIFY(writeIpconfigFile(f.dir.path(), "", 4000, 0));
    f.start();
    f.prompts.errors.clear();
    Terminal &t = *f.terminal;
    f.enterSetup();
    t.counters.append(QStringLiteral("1. Anna"));
    t.counters.append(QStringLiteral("2. Péter"));
    // Selects the second counter, which has to arrive in the file as index 1.
    t.counters.select(1);
    t.setup.hostText = QStringLiteral("10.20.30.40");
    t.setup.portText = QStringLiteral("10001");
    t.setup.newPasswordText = QStringLiteral("Masik99");
    // Puts the panel up so that the check after save() shows that saving hides it.
    t.errorPanel.show(ErrorPanel::disconnectCaption);
    t.setup.save();
    QVERIFY(f.prompts.errors.isEmpty());
    QCOMPARE(t.setup.windowHeight(), 400);
    QVERIFY(t.setup.isSetupMenuEnabled());
    QVERIFY(t.Timer1.isActive());
    QVERIFY(!t.errorPanel.isVisible());
    // Both password fields are emptied, so neither the old nor the new password is still there
    // when setup is opened again.
    QCOMPARE(t.setup.passwordText, QString());
    QCOMPARE(t.setup.newPasswordText, QString());
    // The file started with an empty host, so the host bytes after the 11 new ones are expected to
    // be zero, as is the filler.
    QByteArray expected(28, '\0');
    expected[0] = 11;
    expected.replace(1, 11, "10.20.30.40");
    // 10001 is 0x2711, giving 11 27 00 00, and the counter index 1 follows as 01 00 00 00.
    expected.replace(20, 8, QByteArray("\x11\x27\x00\x00\x01\x00\x00\x00", 8));
    QCOMPARE(readIpconfigFile(f.dir.path()), expected);
    QVERIFY(t.settings.setuppassword.matches(QStringLiteral("Masik99")));
    QVERIFY(!t.settings.setuppassword.matches(QStringLiteral("Ravos907")));
    // Saving never connects by itself.
    QVERIFY(!t.connection.isActive());
}

void TestTerminalSetup::saveWithoutConnectionStoresNoCounter() {
    TerminalFixture f;
    f.start(); // no ipconfig.dat
    f.prompts.errors.clear();
    Terminal &t = *f.terminal;
    f.enterSetup();
    t.setup.hostText = QStringLiteral("127.0.0.1");
    t.setup.save();
    QVERIFY(f.prompts.errors.isEmpty());
    const QByteArray saved = readIpconfigFile(f.dir.path());
    QCOMPARE(saved.size(), 28);
    // The port comes from the default text "10000", which is 0x2710. With no counters in the list
    // the selection is -1, stored as four FF bytes.
    QCOMPARE(saved.mid(20), QByteArray("\x10\x27\x00\x00\xFF\xFF\xFF\xFF", 8));
    QCOMPARE(t.settings.ipconfigrec.clerkindex(), -1);
    // An empty new password field means no change, so the factory password still opens setup.
    QVERIFY(t.settings.setuppassword.matches(QStringLiteral("Ravos907")));
}

void TestTerminalSetup::saveWithBadPortStops() {
    TerminalFixture f;
    QVERIFY(writeIpconfigFile(f.dir.path(), "", 4000, 2));
    f.start();
    f.prompts.errors.clear();
    Terminal &t = *f.terminal;
    const QByteArray fileBefore = readIpconfigFile(f.dir.path());
    f.enterSetup();
    t.setup.hostText = QStringLiteral("10.0.0.9");
    t.setup.portText = QStringLiteral("abc");
    t.setup.save();
    // A port that is not a number ends the save early: setup view stays open with the timer off,
    // so the user can correct the field.
    QCOMPARE(f.prompts.errors, QStringList{QStringLiteral("Hibás PORT szám")});
    QCOMPARE(t.setup.windowHeight(), 500);
    QVERIFY(!t.Timer1.isActive());
    // The host typed was valid, yet it is not taken over either, so the record does not end up
    // with a new host and an old port.
    QCOMPARE(t.settings.ipconfigrec.serverhost(), QString());
    QCOMPARE(readIpconfigFile(f.dir.path()), fileBefore);
}

void TestTerminalSetup::cancelKeepsSettings() {
    TerminalFixture f;
    QVERIFY(writeIpconfigFile(f.dir.path(), "", 4000, 1));
    f.start();
    Terminal &t = *f.terminal;
    const QByteArray fileBefore = readIpconfigFile(f.dir.path());
    f.enterSetup();
    t.counters.append(QStringLiteral("1. Anna"));
    t.counters.select(0);
    t.setup.portText = QStringLiteral("5000");
    // The typed port is dropped, because cancel() leaves both the record and the file alone.
    t.setup.cancel();
    QCOMPARE(t.setup.windowHeight(), 400);
    QVERIFY(t.setup.isSetupMenuEnabled());
    QVERIFY(t.Timer1.isActive());
    QCOMPARE(t.setup.passwordText, QString());
    QCOMPARE(t.settings.ipconfigrec.clerkindex(), 1);
    QCOMPARE(t.settings.ipconfigrec.serverport(), 4000);
    // The counter picked during setup remains selected, while the stored index stays 1. Cancelling
    // does not bring the list back to the record.
    QCOMPARE(t.counters.selected(), 0);
    QCOMPARE(readIpconfigFile(f.dir.path()), fileBefore);
}

void TestTerminalSetup::changedPasswordOpensSetupNextTime() {
    TerminalFixture f;
    f.start();
    Terminal &t = *f.terminal;
    f.enterSetup();
    t.setup.newPasswordText = QStringLiteral("Uj-Jelszo");
    t.setup.save();
    f.prompts.errors.clear();
    // The old password now counts as wrong, which gives one error and normal view. The new one
    // then opens setup.
    f.enterSetup(QStringLiteral("Ravos907"));
    QCOMPARE(t.setup.windowHeight(), 400);
    QCOMPARE(f.prompts.errors.size(), 1);
    f.enterSetup(QStringLiteral("Uj-Jelszo"));
    QCOMPARE(t.setup.windowHeight(), 500);
}

void TestTerminalSetup::reportsUnwritableIpconfig() {
    TerminalFixture f;
    f.start();
    Terminal &t = *f.terminal;
    // A folder in the file's place makes the write fail.
    QVERIFY(QDir(f.dir.path()).mkdir("ipconfig.dat"));
    f.prompts.errors.clear();
    f.enterSetup();
    t.setup.save();
    // The failed write is reported once, although save() has already gone back to normal view and
    // restarted the timer.
    QCOMPARE(f.prompts.errors.size(), 1);
    QVERIFY(f.prompts.errors.first().endsWith(QLatin1Char('.')));
    // Everything before the write has taken effect.
    QCOMPARE(t.setup.windowHeight(), 400);
    QVERIFY(t.Timer1.isActive());
}

// Terminal is used here without any widget, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestTerminalSetup)
#include "tst_terminalsetup.moc"
