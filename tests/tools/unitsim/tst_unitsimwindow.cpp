// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's window only forwards the user's actions and shows what the units
// hold: its buttons, switches and views are wired to the units.
#include "busframes.h"
#include "tools/unitsim/simulatedunits.h"
#include "tools/unitsim/ui/unitsimwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

// Clicks the window's real widgets and feeds bus frames straight to the units, then checks both
// directions: clicks must change what the units hold or reply, and received frames must show up in
// the views.
class TestUnitSimWindow : public QObject {
    Q_OBJECT

private slots:
    void theWindowIsWiredToTheUnits() {
        SimulatedUnits units;
        units.replies().setDelay(0);
        UnitSimWindow window(units, "/dev/pts/9");

        // Widgets are found by object name; findChild returns null when no name matches, and the
        // call through it would crash the test.
        window.findChild<QPushButton *>("serviceButton5")->click();
        window.findChild<QCheckBox *>("fault1")->click();
        QByteArray sent;
        connect(&units, &SimulatedUnits::transmit, this,
                [&sent](const QByteArray &bytes) { sent += bytes; });
        units.receive(QByteArray::fromHex("21 50 52 49 4E 54 45 52 53 00 68"));
        // The clicks had to come before this poll, whose reply carries their effect. QTRY_COMPARE
        // keeps the event loop running until it arrives.
        QTRY_COMPARE(sent, acknowledge(0xC2));

        units.receive(busFrame("!PRINTERN", ticketPayload(" 17", '3', " 4", "\x2A\x37\xFF")));
        QVERIFY(window.findChild<QPlainTextEdit *>("ticketView")
                    ->toPlainText()
                    .contains("Ügyfélszolgálat"));
        units.receive(busFrame("!DISPLAYN", " 17"
                                            "3\xC8\xFF"));
        // The payload was ticket " 17", counter "3", volume 0xC8 and a lone 0xFF; the label drops
        // the padding space.
        QCOMPARE(window.findChild<QLabel *>("displayView")->text(), "17 \u2192 3");
        QVERIFY(window.findChild<QPlainTextEdit *>("busLog")->toPlainText().contains(
            "<- 21 50 52 49 4E 54 45 52 53 00 68"));

        window.findChild<QRadioButton *>("silentMode")->click();
        QCOMPARE(units.mode(), SimulatedUnits::Mode::Silent);
        window.findChild<QRadioButton *>("refuseMode")->click();
        QCOMPARE(units.mode(), SimulatedUnits::Mode::RefuseAll);
    }
};

// Widgets need the QApplication that this macro creates.
QTEST_MAIN(TestUnitSimWindow)
#include "tst_unitsimwindow.moc"
