// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/codepage.h"
#include "server/kiosk/escposstatus.h"
#include "server/kiosk/escposticket.h"
#include "support/escposreader.h"

#include <QtTest>

// The kiosk's ticket as a receipt printer reads it (the reader in the test support is
// written from the command reference, not from the encoder), and the printer's status
// bytes as the printer sends them.
class TestReceiptTicket : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ticketReadsBackAsPrinted();
    void ticketWithoutPhonePageHasNoCode();
    void lettersOutsideTheCodePageBecomeQuestionMarks();
    void readsStatus_data();
    void readsStatus();
};

namespace {
// The values carry the padding a ticket can arrive with: a number filled to three places, a header
// line with leading blanks and an empty last header line. The expected texts in
// ticketReadsBackAsPrinted() hold none of it, so " 17" has to read back as "17". The accented
// strings go through toCodepage() first because the layout holds bytes, not QStrings.
TicketLayout layout() {
    TicketLayout ticket;
    ticket.ticket = " 17";
    ticket.button = "3";
    ticket.headerLines = {toCodepage(QStringLiteral("    Városháza")),
                          toCodepage(QStringLiteral("Győri Ügyfélszolgálat")), QByteArray()};
    ticket.buttonTexts = {toCodepage(QStringLiteral("Befizetés")),
                          toCodepage(QStringLiteral("Pénztár ŐŰ"))};
    ticket.dateTime = "2026-03-05   10:30";
    ticket.waiting = " 3";
    return ticket;
}
} // namespace

void TestReceiptTicket::ticketReadsBackAsPrinted() {
    const QString page = QStringLiteral("http://192.168.1.20:8080/ticket?n=17&id=20260305-42");
    QString error;
    const std::optional<EscPosReceipt> read =
        EscPosReceipt::read(escpos::ticket(layout(), page), error);
    // This check comes before any use of read: on failure it returns from the test, so the lines
    // below never dereference an empty optional, and the reader's own error text is shown.
    QVERIFY2(read, qPrintable(error));
    QVERIFY(read->initialized);
    QCOMPARE(read->codePage, 18);
    QCOMPARE(read->texts(),
             QStringList({"Városháza", "Győri Ügyfélszolgálat", "17", "Befizetés", "Pénztár ŐŰ",
                          "2026-03-05   10:30", "Várakozók száma: 3"}));
    // The comparison of texts() above has already proved that a line "17" exists, so the iterator
    // can be dereferenced without a test against cend().
    const auto number = std::find_if(read->lines.cbegin(), read->lines.cend(),
                                     [](const EscPosReceipt::Line &l) { return l.text == "17"; });
    // The number large, the rest at the normal size, all centred.
    QVERIFY(number->width >= 4 && number->height >= 4);
    // Blank lines are exempt from the centring and size checks but not from the emphasis check:
    // emphasis left switched on after the button texts would show even on an empty line.
    for (const EscPosReceipt::Line &line : read->lines) {
        QVERIFY(line.text.isEmpty() || line.centred);
        if (!line.text.isEmpty() && line.text != "17")
            QCOMPARE(line.width * line.height, 1);
        QCOMPARE(line.emphasized, line.text == "Befizetés" || line.text == "Pénztár ŐŰ");
    }
    // The address is plain ASCII, so toLatin1() gives exactly the bytes the code must hold.
    QCOMPARE(read->qrCodes, QList<QByteArray>{page.toLatin1()});
    QCOMPARE(read->cuts, 1);
    QVERIFY(!read->printedAfterCut);
}

// An empty page address leaves out the code alone; the ticket must still be cut once.
void TestReceiptTicket::ticketWithoutPhonePageHasNoCode() {
    QString error;
    const std::optional<EscPosReceipt> read =
        EscPosReceipt::read(escpos::ticket(layout(), {}), error);
    QVERIFY2(read, qPrintable(error));
    QVERIFY(read->qrCodes.isEmpty());
    QCOMPARE(read->cuts, 1);
}

void TestReceiptTicket::lettersOutsideTheCodePageBecomeQuestionMarks() {
    // Each character becomes one byte: Á is 0xB5 and ő is 0x8B in code page 852, while the euro
    // sign has no place there and turns into a question mark without shifting what follows.
    QCOMPARE(escpos::toPc852(QStringLiteral("Ár: 5 € ő")), QByteArray("\xB5r: 5 ? \x8B"));
}

void TestReceiptTicket::readsStatus_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint8>("prnstatus");
    QTest::addColumn<bool>("fault");
    // Printer status, offline cause, error cause, paper sensor; 0x12 is each byte at rest.
    QTest::newRow("ready") << QByteArray("\x12\x12\x12\x12") << true << quint8(0) << false;
    // 0x1E is the resting 0x12 plus 0x0C, the near-end bits. They raise no fault, unlike the 0x60
    // that makes 0x72 in the next row.
    QTest::newRow("paper near its end still prints")
        << QByteArray("\x12\x12\x12\x1E") << true << quint8(0) << false;
    QTest::newRow("paper out") << QByteArray("\x1A\x32\x12\x72") << true << quint8(0x01) << true;
    QTest::newRow("cover open") << QByteArray("\x1A\x16\x12\x12") << true << quint8(0x04) << true;
    QTest::newRow("cutter jammed")
        << QByteArray("\x1A\x52\x1A\x12") << true << quint8(0x08) << true;
    QTest::newRow("head overheated")
        << QByteArray("\x1A\x52\x52\x12") << true << quint8(0x02) << true;
    QTest::newRow("unrecoverable error")
        << QByteArray("\x1A\x52\x32\x12") << true << quint8(0x04) << true;
    // The first byte says offline (0x12 plus 0x08) but the other three are at rest. It still
    // counts as a fault and shares 0x04 with the open cover and the unrecoverable error.
    QTest::newRow("offline for no named reason")
        << QByteArray("\x1A\x12\x12\x12") << true << quint8(0x04) << true;
    // At rest bits 1 and 4 are set and bit 0 is clear; 0x13 sets bit 0, so one bad byte rejects
    // the whole reply.
    QTest::newRow("fixed bits wrong: not status")
        << QByteArray("\x12\x12\x12\x13") << false << quint8(0) << false;
    QTest::newRow("cut short") << QByteArray("\x12\x12") << false << quint8(0) << false;
}

void TestReceiptTicket::readsStatus() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, valid);
    QFETCH(quint8, prnstatus);
    QFETCH(bool, fault);
    const std::optional<escpos::PrinterFault> read = escpos::readStatus(reply);
    QCOMPARE(read.has_value(), valid);
    // Rows with an invalid reply end here, so their prnstatus and fault columns are only fillers.
    if (!read)
        return;
    QCOMPARE(read->prnstatus(), prnstatus);
    QCOMPARE(read->any(), fault);
    QCOMPARE(read->text().isEmpty(), !fault);
}

QTEST_GUILESS_MAIN(TestReceiptTicket)
#include "tst_receiptticket.moc"
