// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/voice/announcementcodes.h"

#include <QtTest>

// Expected codes are the worked examples of the announcement rules, written in hex.
class TestAnnouncementCodes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void composesCodes_data();
    void composesCodes();
};

// For an ordinary number the display bytes are 01, a 02 or 03, the number's codes, 0C 40 07,
// another 02 or 03, the counter digit and 50 FF. The printer bytes are the same number codes with
// FF behind them, so a change in how numbers are coded must change both columns.
void TestAnnouncementCodes::composesCodes_data() {
    QTest::addColumn<QByteArray>("ticket");
    QTest::addColumn<QByteArray>("counter");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("printer");

    // fromHex skips the spaces, but also anything else that is not a hex digit, so a mistyped
    // digit changes the expected bytes without an error here.
    const auto row = [](const char *name, const char *ticket, const char *counter,
                        const char *display, const char *printer) {
        QTest::newRow(name) << QByteArray(ticket) << QByteArray(counter)
                            << QByteArray::fromHex(display) << QByteArray::fromHex(printer);
    };
    // Ticket numbers, counter "1".
    row("0", "  0", "1", "FF 0C 40 07 03 31 50 FF", "FF FF");
    // The byte after 01 is 03 for 1, 5, 50, 500, 512 and 555 and 02 for the other numbers. Neither
    // the first nor the last digit decides it alone: 10 and 15 take 02.
    row("1", "  1", "1", "01 03 31 0C 40 07 03 31 50 FF", "31 FF");
    row("5", "  5", "1", "01 03 35 0C 40 07 03 31 50 FF", "35 FF");
    // A number ending in 0 gets a closing 04 or 05 after the code of its last nonzero digit: 20
    // gives 22 04, 40 gives 24 05 and 100 gives 11 04.
    row("10", " 10", "1", "01 02 21 05 0C 40 07 03 31 50 FF", "21 05 FF");
    // Before a nonzero last digit the tens 1 and 2 become 2A and 2B instead of 21 and 22. Other
    // tens keep their code, as in 555: 15 25 35.
    row("11", " 11", "1", "01 02 2A 31 0C 40 07 03 31 50 FF", "2A 31 FF");
    row("15", " 15", "1", "01 02 2A 35 0C 40 07 03 31 50 FF", "2A 35 FF");
    row("20", " 20", "1", "01 02 22 04 0C 40 07 03 31 50 FF", "22 04 FF");
    row("21", " 21", "1", "01 02 2B 31 0C 40 07 03 31 50 FF", "2B 31 FF");
    row("30", " 30", "1", "01 02 23 04 0C 40 07 03 31 50 FF", "23 04 FF");
    row("40", " 40", "1", "01 02 24 05 0C 40 07 03 31 50 FF", "24 05 FF");
    row("50", " 50", "1", "01 03 25 05 0C 40 07 03 31 50 FF", "25 05 FF");
    row("60", " 60", "1", "01 02 26 04 0C 40 07 03 31 50 FF", "26 04 FF");
    row("70", " 70", "1", "01 02 27 05 0C 40 07 03 31 50 FF", "27 05 FF");
    row("80", " 80", "1", "01 02 28 04 0C 40 07 03 31 50 FF", "28 04 FF");
    row("90", " 90", "1", "01 02 29 05 0C 40 07 03 31 50 FF", "29 05 FF");
    row("100", "100", "1", "01 02 11 04 0C 40 07 03 31 50 FF", "11 04 FF");
    // A zero between two digits adds no code.
    row("105", "105", "1", "01 02 11 35 0C 40 07 03 31 50 FF", "11 35 FF");
    row("110", "110", "1", "01 02 11 21 05 0C 40 07 03 31 50 FF", "11 21 05 FF");
    row("120", "120", "1", "01 02 11 22 04 0C 40 07 03 31 50 FF", "11 22 04 FF");
    row("121", "121", "1", "01 02 11 2B 31 0C 40 07 03 31 50 FF", "11 2B 31 FF");
    row("150", "150", "1", "01 02 11 25 05 0C 40 07 03 31 50 FF", "11 25 05 FF");
    row("200", "200", "1", "01 02 12 04 0C 40 07 03 31 50 FF", "12 04 FF");
    row("250", "250", "1", "01 02 12 25 05 0C 40 07 03 31 50 FF", "12 25 05 FF");
    row("500", "500", "1", "01 03 15 04 0C 40 07 03 31 50 FF", "15 04 FF");
    row("512", "512", "1", "01 03 15 2A 32 0C 40 07 03 31 50 FF", "15 2A 32 FF");
    row("555", "555", "1", "01 03 15 25 35 0C 40 07 03 31 50 FF", "15 25 35 FF");
    row("999", "999", "1", "01 02 19 29 39 0C 40 07 03 31 50 FF", "19 29 39 FF");
    // Unlike number 0, which still announces the counter, dashes leave nothing but the end code.
    row("no number", "---", "1", "FF", "FF");

    // The counter part, ticket 42.
    row("42 at counter 1", " 42", "1", "01 02 24 32 0C 40 07 03 31 50 FF", "24 32 FF");
    row("42 at counter 2", " 42", "2", "01 02 24 32 0C 40 07 02 32 50 FF", "24 32 FF");
    row("42 at counter 3", " 42", "3", "01 02 24 32 0C 40 07 02 33 50 FF", "24 32 FF");
    row("42 at counter 5", " 42", "5", "01 02 24 32 0C 40 07 03 35 50 FF", "24 32 FF");
    row("42 at counter 8", " 42", "8", "01 02 24 32 0C 40 07 02 38 50 FF", "24 32 FF");

    // Edge cases.
    row("no number ignores the counter", "---", "5", "FF", "FF");
    row("three spaces are number 0", "   ", "1", "FF 0C 40 07 03 31 50 FF", "FF FF");
    row("zeros and spaces alike", "042", "3", "01 02 24 32 0C 40 07 02 33 50 FF", "24 32 FF");
    row("only three characters read", "1000", "1", "01 02 11 04 0C 40 07 03 31 50 FF", "11 04 FF");
    // The character '?' is 0x3F, and its low half F takes the digit's place in all three
    // positions.
    row("full queue mark", "???", "1", "01 02 1F 2F 3F 0C 40 07 03 31 50 FF", "1F 2F 3F FF");
    row("short text taken as right-aligned", "5", "1", "01 03 35 0C 40 07 03 31 50 FF", "35 FF");
    // An empty counter adds no digit, and the byte before its place is 02.
    row("empty texts", "", "", "FF 0C 40 07 02 50 FF", "FF FF");
}

void TestAnnouncementCodes::composesCodes() {
    QFETCH(QByteArray, ticket);
    QFETCH(QByteArray, counter);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, printer);
    QCOMPARE(setupvoice(ticket, counter).toHex(' '), display.toHex(' '));
    QCOMPARE(setupvoiceprinter(ticket).toHex(' '), printer.toHex(' '));
}

QTEST_APPLESS_MAIN(TestAnnouncementCodes)
#include "tst_announcementcodes.moc"
