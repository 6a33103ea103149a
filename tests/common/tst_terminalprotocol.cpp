// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/codepage.h"
#include "common/terminalprotocol.h"
#include "common/wholenumber.h"

#include <QtTest>

using Kind = TerminalRequest::Kind;
// Test columns are stored through Qt's meta-type system, so the enum is declared to it before it
// is used in addColumn and QFETCH.
Q_DECLARE_METATYPE(TerminalRequest::Kind)

class TestTerminalProtocol : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs these by name: the method ending in _data fills the table, then the method
    // without the ending runs once for each row. Rename both together, or the test runs without
    // its rows.
    void clampsCounterToByte_data();
    void clampsCounterToByte();
    void buildsTerminalRequests_data();
    void buildsTerminalRequests();
    void readsTerminalRequests_data();
    void readsTerminalRequests();
    void readsTransferRequests_data();
    void readsTransferRequests();
    void ignoresRequestsShorterThanThreeBytes();
    void splitsChunksAtTheRequestsTheyHold_data();
    void splitsChunksAtTheRequestsTheyHold();
    void splitsRunsOfStatusReplies_data();
    void splitsRunsOfStatusReplies();
    void buildsServerReplies_data();
    void buildsServerReplies();
    void readsNameReplies_data();
    void readsNameReplies();
    void readsStatusReplies_data();
    void readsStatusReplies();
    void classifiesRepliesByTheirCode_data();
    void classifiesRepliesByTheirCode();
    void readsWholeNumbers_data();
    void readsWholeNumbers();
};

// Values from 0 to 255 stay as they are; a value outside on either side becomes 255. The
// out-of-range rows tell this from keeping the low byte, which would turn 256 into 0 and -70000
// into 144.
void TestTerminalProtocol::clampsCounterToByte_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("first counter") << qint64(0) << 0 << QByteArray("0");
    QTest::newRow("tenth counter") << qint64(9) << 9 << QByteArray("9");
    QTest::newRow("top of the byte") << qint64(255) << 255 << QByteArray("255");
    QTest::newRow("no counter chosen") << qint64(-1) << 255 << QByteArray("255");
    QTest::newRow("above a byte") << qint64(256) << 255 << QByteArray("255");
    QTest::newRow("far below") << qint64(-70000) << 255 << QByteArray("255");
}

// Checks the number and its text on the wire together, because the request builders write the
// counter as decimal text: -1 becomes 255 and so three characters.
void TestTerminalProtocol::clampsCounterToByte() {
    QFETCH(qint64, value);
    QFETCH(int, expected);
    QFETCH(QByteArray, field);
    QCOMPARE(int(inttobyte(value)), expected);
    QCOMPARE(counterField(int(value)), field);
}

// The builders are called while the table is filled, so one comparing method serves requests whose
// builders take different arguments.
void TestTerminalProtocol::buildsTerminalRequests_data() {
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("expected");
    // The length is given because the index is a zero byte, at which a plain text literal would
    // end and leave only RT.
    QTest::newRow("RT first name") << buildNameRequest(0) << QByteArray("RT\x00", 3);
    // The name index travels as one raw byte, not as the digit 9, unlike the counters in the other
    // requests.
    QTest::newRow("RT raw byte 9") << buildNameRequest(9) << QByteArray("RT\x09", 3);
    QTest::newRow("RS counter 0") << buildStatusRequest(0) << QByteArray("RS0");
    QTest::newRow("RS counter 3") << buildStatusRequest(3) << QByteArray("RS3");
    QTest::newRow("RS no counter") << buildStatusRequest(-1) << QByteArray("RS255");
    QTest::newRow("NN counter 0") << buildNextCustomerRequest(0) << QByteArray("NN0");
    QTest::newRow("NN counter 3") << buildNextCustomerRequest(3) << QByteArray("NN3");
    QTest::newRow("NN no counter") << buildNextCustomerRequest(-1) << QByteArray("NN255");
    // The called number is written without padding, so the length of the request depends on it: 7
    // gives four bytes and 123 gives six.
    QTest::newRow("NC 7 is 4 bytes") << buildCallNumberRequest(0, 7) << QByteArray("NC07");
    QTest::newRow("NC 123 is 6 bytes") << buildCallNumberRequest(0, 123) << QByteArray("NC0123");
    // Nothing separates the counter from the number. With 255 for no counter and ticket 12 the
    // text is 25512, which the reader below takes apart differently.
    QTest::newRow("NC no counter") << buildCallNumberRequest(-1, 12) << QByteArray("NC25512");
    // Repeat, delete and transfer take the ticket as text and send it unchanged, with its leading
    // spaces, zeros or dashes; only the call request formats a number.
    QTest::newRow("NR as shown") << buildRepeatCallRequest(3, "  7") << QByteArray("NR3  7");
    QTest::newRow("NR before any call") << buildRepeatCallRequest(0, {}) << QByteArray("NR0");
    QTest::newRow("NR no counter") << buildRepeatCallRequest(-1, "---") << QByteArray("NR255---");
    QTest::newRow("ND field unchanged") << buildDeleteCallRequest(0, "05") << QByteArray("ND005");
    QTest::newRow("ND counter 3") << buildDeleteCallRequest(3, "12") << QByteArray("ND312");
    // The two digits count differently: the counter is sent from zero, so 1 means the second
    // counter, while the service is sent from one, so 2 means the second service.
    QTest::newRow("NT counter 2 sends 5 to service 2")
        << buildTransferRequest(1, 2, "5") << QByteArray("NT125");
    QTest::newRow("NT the last call as shown")
        << buildTransferRequest(3, 8, " 42") << QByteArray("NT38 42");
    // With no ticket text the request ends after the service digit.
    QTest::newRow("NT before any call") << buildTransferRequest(0, 1, {}) << QByteArray("NT01");
}

void TestTerminalProtocol::buildsTerminalRequests() {
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, expected);
    QCOMPARE(built, expected);
}

// Fields that a request does not carry are expected at their defaults, 0 and false. A status
// request therefore checks that no ticket was read, and a name request that no counter was.
void TestTerminalProtocol::readsTerminalRequests_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("nameIndex");
    QTest::addColumn<int>("counter");
    QTest::addColumn<long long>("ticket");
    QTest::addColumn<bool>("hasDigits");
    QTest::newRow("RT byte 2") << QByteArray("RT\x02", 3) << Kind::NameRequest << 2 << 0 << 0LL
                               << false;
    QTest::newRow("RT byte 9") << QByteArray("RT\x09", 3) << Kind::NameRequest << 9 << 0 << 0LL
                               << false;
    // The index byte is taken unsigned: C8 must give 200, not the -56 a signed char would hold.
    QTest::newRow("RT high byte") << QByteArray("RT\xC8") << Kind::NameRequest << 200 << 0 << 0LL
                                  << false;
    QTest::newRow("RS 0") << QByteArray("RS0") << Kind::StatusRequest << 0 << 0 << 0LL << false;
    QTest::newRow("RS 3") << QByteArray("RS3") << Kind::StatusRequest << 0 << 3 << 0LL << false;
    // A status request keeps counter 9 as it is, while the requests that act on a ticket wrap it
    // into 0 to 7, as the NN rows below show.
    QTest::newRow("RS 9 names counter 9")
        << QByteArray("RS9") << Kind::StatusRequest << 0 << 9 << 0LL << false;
    // The reader takes one character as the counter, so 255 is read as counter 2 and the two
    // remaining fives are ignored.
    QTest::newRow("RS no counter")
        << QByteArray("RS255") << Kind::StatusRequest << 0 << 2 << 0LL << false;
    // Reading stops at the first request. A chunk that holds several has to go through
    // splitTerminalRequests first, or the later ones are lost.
    QTest::newRow("RS then RT in one chunk")
        << QByteArray("RS3RT\x01", 6) << Kind::StatusRequest << 0 << 3 << 0LL << false;
    QTest::newRow("NN 0") << QByteArray("NN0") << Kind::NextCustomer << 0 << 0 << 0LL << false;
    QTest::newRow("NN 8 wraps to 0")
        << QByteArray("NN8") << Kind::NextCustomer << 0 << 0 << 0LL << false;
    // Counters wrap by eight in this request: 8 becomes 0 and 9 becomes 1.
    QTest::newRow("NN 9 wraps to 1")
        << QByteArray("NN9") << Kind::NextCustomer << 0 << 1 << 0LL << false;
    QTest::newRow("NC 7") << QByteArray("NC07") << Kind::CallNumber << 0 << 0 << 7LL << true;
    QTest::newRow("NC 123") << QByteArray("NC0123") << Kind::CallNumber << 0 << 0 << 123LL << true;
    // The first 2 is the counter and the ticket field is at most three characters, so from the
    // remaining 5512 only 551 is read.
    QTest::newRow("NC no counter reads 551 at 2")
        << QByteArray("NC25512") << Kind::CallNumber << 0 << 2 << 551LL << true;
    QTest::newRow("NC 9 wraps to 1")
        << QByteArray("NC912") << Kind::CallNumber << 0 << 1 << 12LL << true;
    // A minus sign counts as part of the number and is not refused here, so the caller can receive
    // a negative ticket.
    QTest::newRow("NC negative") << QByteArray("NC0-5") << Kind::CallNumber << 0 << 0 << -5LL
                                 << true;
    // Leading spaces are skipped and reading ends at the first character that is no digit. This is
    // looser than readWholeNumber, which refuses a trailing letter.
    QTest::newRow("NC digits before a letter")
        << QByteArray("NC3 7x") << Kind::CallNumber << 0 << 3 << 7LL << true;
    QTest::newRow("NR padded 7") << QByteArray("NR0  7") << Kind::RepeatCall << 0 << 0 << 7LL
                                 << true;
    // Without digits the ticket is 0 as well, so ticketHasDigits is what tells a missing ticket
    // from a real ticket 0. Dashes count as missing too.
    QTest::newRow("NR nothing called")
        << QByteArray("NR0") << Kind::RepeatCall << 0 << 0 << 0LL << false;
    QTest::newRow("NR no ticket") << QByteArray("NR0---") << Kind::RepeatCall << 0 << 0 << 0LL
                                  << false;
    QTest::newRow("ND 05") << QByteArray("ND005") << Kind::DeleteCall << 0 << 0 << 5LL << true;
    QTest::newRow("ND names the deleting counter")
        << QByteArray("ND512") << Kind::DeleteCall << 0 << 5 << 12LL << true;
    // An unknown code still gives a request, of kind Unknown, and its counter stays 0 although a 1
    // follows the code. Only a chunk that is too short gives no request at all.
    QTest::newRow("unknown code") << QByteArray("XY1") << Kind::Unknown << 0 << 0 << 0LL << false;
    QTest::newRow("lower case is no code")
        << QByteArray("rs3") << Kind::Unknown << 0 << 0 << 0LL << false;
}

// QVERIFY leaves the method when nothing was read, so the lines after it can use the request
// without another check.
void TestTerminalProtocol::readsTerminalRequests() {
    QFETCH(QByteArray, chunk);
    QFETCH(Kind, kind);
    QFETCH(int, nameIndex);
    QFETCH(int, counter);
    QFETCH(long long, ticket);
    QFETCH(bool, hasDigits);
    const std::optional<TerminalRequest> request = readTerminalRequest(chunk);
    QVERIFY(request);
    QCOMPARE(request->kind, kind);
    QCOMPARE(int(request->nameIndex), nameIndex);
    QCOMPARE(request->counter, counter);
    QCOMPARE(request->ticket, ticket);
    QCOMPARE(request->ticketHasDigits, hasDigits);
}

// The counter and the service are both expected from zero. The service digit counts from one on
// the wire, so the reader takes one off: digit 2 gives 1 and digit 8 gives 7.
void TestTerminalProtocol::readsTransferRequests_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("service"); // -1: no service named
    QTest::addColumn<long long>("ticket");
    QTest::addColumn<bool>("hasDigits");
    QTest::newRow("NT125: counter 2 sends 5 to service 2")
        << QByteArray("NT125") << 1 << 1 << 5LL << true;
    QTest::newRow("padded as shown") << QByteArray("NT38 42") << 3 << 7 << 42LL << true;
    // After counter 0 and service 1, the ticket field is 1234. Three characters of it are read,
    // giving 123.
    QTest::newRow("three digits, the rest unread")
        << QByteArray("NT011234") << 0 << 0 << 123LL << true;
    // The counter wraps, 9 to 1, but the service does not: in the next two rows the digits 9 and 0
    // give -1, so a ticket is not sent on to a wrong service.
    QTest::newRow("counter 9 wraps to 1") << QByteArray("NT937") << 1 << 2 << 7LL << true;
    QTest::newRow("service 9 is none") << QByteArray("NT097") << 0 << -1 << 7LL << true;
    QTest::newRow("service 0 is none") << QByteArray("NT007") << 0 << -1 << 7LL << true;
    // Three bytes are enough for the reader to accept the request, so a transfer can arrive
    // without a service or a ticket and callers must check for both.
    QTest::newRow("no service digit") << QByteArray("NT0") << 0 << -1 << 0LL << false;
    QTest::newRow("nothing called yet") << QByteArray("NT02") << 0 << 1 << 0LL << false;
    QTest::newRow("no ticket") << QByteArray("NT02---") << 0 << 1 << 0LL << false;
}

// QTEST fetches the expected value by its column name, so the names here must match those in the
// table, and the types must match too.
void TestTerminalProtocol::readsTransferRequests() {
    QFETCH(QByteArray, chunk);
    const std::optional<TerminalRequest> request = readTerminalRequest(chunk);
    QVERIFY(request);
    QCOMPARE(request->kind, Kind::Transfer);
    QTEST(request->counter, "counter");
    QTEST(request->service, "service");
    QTEST(request->ticket, "ticket");
    QTEST(request->ticketHasDigits, "hasDigits");
}

// The shortest request is a two-letter code and one more byte. Below that the result is empty,
// even when the letters are a known code.
void TestTerminalProtocol::ignoresRequestsShorterThanThreeBytes() {
    QVERIFY(!readTerminalRequest(QByteArray()));
    QVERIFY(!readTerminalRequest("R"));
    QVERIFY(!readTerminalRequest("RS"));
}

// Requests carry no length and no end mark, so the splitter has to know where each field can end.
// In each row the pieces put together give the chunk back: bytes that fit nowhere stay with a
// piece and are not dropped.
void TestTerminalProtocol::splitsChunksAtTheRequestsTheyHold_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QList<QByteArray>>("requests");
    using L = QList<QByteArray>;
    QTest::newRow("one request") << QByteArray("NC0123") << L{"NC0123"};
    QTest::newRow("queued after a pause: status, take, status")
        << QByteArray("RS0NN0RS0") << L{"RS0", "NN0", "RS0"};
    QTest::newRow("two takes of two counters") << QByteArray("NN1NN2") << L{"NN1", "NN2"};
    QTest::newRow("a transfer between statuses")
        << QByteArray("RS1NT12  5RS1") << L{"RS1", "NT12  5", "RS1"};
    QTest::newRow("status then name request") << QByteArray("RS0RT\x01") << L{"RS0", "RT\x01"};
    // The byte after RT is taken as the index whatever it is. Looking only for codes would find NR
    // at the third byte and cut the chunk into RT and NRS0.
    QTest::newRow("the name index byte may look like a code")
        << QByteArray("RTNRS0") << L{"RTN", "RS0"};
    // Digits, spaces and signs all belong to a number field, so a field runs on until the next
    // known code starts: 25512 stays whole in front of RS255.
    QTest::newRow("number fields with spaces and signs")
        << QByteArray("NR3  7ND0-5NC25512RS255") << L{"NR3  7", "ND0-5", "NC25512", "RS255"};
    QTest::newRow("a repeat of ---") << QByteArray("NR3---NN3") << L{"NR3---", "NN3"};
    // NN has no field here, so the splitter does not look for a further code and the status
    // request stays inside the first piece.
    QTest::newRow("a request without its field keeps the rest")
        << QByteArray("NNRS0") << L{"NNRS0"};
    // Splitting needs a known code at the start. The chunk stays whole, and its first two letters
    // make the reader call it Unknown.
    QTest::newRow("no known code at the start: one chunk") << QByteArray("XY1RS0") << L{"XY1RS0"};
    // The x ends the field but starts no code, so splitting stops there. RS2 is not split off,
    // although it would be a valid request alone.
    QTest::newRow("bytes that begin no code stay with the request before")
        << QByteArray("RS0NN1xRS2") << L{"RS0", "NN1xRS2"};
    // A code cut off at the end becomes a piece of its own. Having only two bytes, it is then
    // ignored by readTerminalRequest, while the whole request before it is still served.
    QTest::newRow("a cut request at the end") << QByteArray("RS0NN") << L{"RS0", "NN"};
    QTest::newRow("lower case is no code") << QByteArray("RS0rs1") << L{"RS0rs1"};
    // An empty chunk gives a list with one empty piece, not an empty list.
    QTest::newRow("empty chunk") << QByteArray() << L{QByteArray()};
}

void TestTerminalProtocol::splitsChunksAtTheRequestsTheyHold() {
    QFETCH(QByteArray, chunk);
    QFETCH(QList<QByteArray>, requests);
    QCOMPARE(splitTerminalRequests(chunk), requests);
}

// A normal status reply is nine bytes: the code, one status byte and two fields of three
// characters. A chunk is cut only when it consists entirely of such replies; otherwise it is
// handed on whole.
void TestTerminalProtocol::splitsRunsOfStatusReplies_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QList<QByteArray>>("replies");
    using L = QList<QByteArray>;
    // Both samples give their length; the first needs it because its status byte is zero.
    const QByteArray a("ST\x00  7  2", 9);
    const QByteArray b("ST\x01---  0", 9);
    QTest::newRow("one reply") << a << L{a};
    QTest::newRow("three replies after a pause") << a + b + a << L{a, b, a};
    // A waiting count of 1000 takes four characters and makes the reply ten bytes long, so cutting
    // at nine would lose its last digit.
    QTest::newRow("a four-character field: one chunk")
        << QByteArray("ST\x00  41000", 10) << L{QByteArray("ST\x00  41000", 10)};
    // What follows the first reply is not another full status reply, so even the complete first
    // one is not split off.
    QTest::newRow("a cut reply: one chunk") << a + "ST\x00" << L{a + "ST\x00"};
    QTest::newRow("a name reply after it: one chunk") << a + "TB\x01" << L{a + "TB\x01"};
}

void TestTerminalProtocol::splitsRunsOfStatusReplies() {
    QFETCH(QByteArray, chunk);
    QFETCH(QList<QByteArray>, replies);
    QCOMPARE(splitStatusReplies(chunk), replies);
}

void TestTerminalProtocol::buildsServerReplies_data() {
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("expected");
    // The name is converted to the code page before it is built in, so each accented letter takes
    // one byte: F3 and C9 in the expected text.
    QTest::newRow("TB with a name") << buildNameReply(2, toCodepage(QStringLiteral("Tóth Éva")))
                                    << QByteArray("TB\x02T\xF3th \xC9va");
    QTest::newRow("TB without a name") << buildNameReply(9, {}) << QByteArray("TB\x09", 3);
    // Both numbers are padded with spaces on the left to three characters, giving the usual nine
    // bytes.
    QTest::newRow("ST 12 with 2 waiting")
        << buildStatusReply(0, 12, 2) << QByteArray("ST\x00 12  2", 9);
    // The ticket value 0xFFFF stands for no ticket and is sent as three dashes, while a waiting
    // count of 0 is sent as a padded number.
    QTest::newRow("ST empty queue")
        << buildStatusReply(0, 0xFFFF, 0) << QByteArray("ST\x00---  0", 9);
    QTest::newRow("ST fault flags") << buildStatusReply(9, 7, 1) << QByteArray("ST\x09  7  1");
    // The literal is split because a hex escape takes in all hex digits that follow: written
    // together, the zero byte and 1000 would be read as one escape.
    QTest::newRow("ST ticket 1000 takes four") << buildStatusReply(0, 1000, 3)
                                               << QByteArray("ST\x00"
                                                             "1000  3",
                                                             10);
    // 1000 is the highest ticket sent as a number; from 1001 on the field shows dashes, as for an
    // empty queue.
    QTest::newRow("ST above 1000 is no ticket")
        << buildStatusReply(0, 1001, 3) << QByteArray("ST\x00---  3", 9);
    // Padding sets a least width and does not cut, so a count of 1000 lengthens the reply to ten
    // bytes.
    QTest::newRow("ST 1000 waiting")
        << buildStatusReply(0, 5, 1000) << QByteArray("ST\x00  51000", 10);
}

void TestTerminalProtocol::buildsServerReplies() {
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, expected);
    QCOMPARE(built, expected);
}

// The list entry shows the index plus one, then a full stop, a space and the name. The name's code
// page bytes pass through unconverted.
void TestTerminalProtocol::readsNameReplies_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("entry");
    QTest::newRow("index 2") << QByteArray("TB\x02P\xE9nzt\xE1r") << true << 2
                             << QByteArray("3. P\xE9nzt\xE1r");
    QTest::newRow("empty name") << QByteArray("TB\x09", 3) << true << 9 << QByteArray("10. ");
    // Index FF gives 255 and so entry 256; read as a signed byte it would be -1 and give entry 0.
    QTest::newRow("index byte taken unsigned")
        << QByteArray("TB\xFF") << true << 255 << QByteArray("256. ");
    // A name has no length or end mark, so everything after the index byte counts as the name,
    // even a status reply that arrived in the same chunk. The literal is split after the index
    // byte because the A of Anna is a hex digit.
    QTest::newRow("status in the same chunk") << QByteArray("TB\x01"
                                                            "Anna"
                                                            "ST\x00  7  1",
                                                            16)
                                              << true << 1
                                              << QByteArray("2. Anna"
                                                            "ST\x00  7  1",
                                                            16);
    QTest::newRow("too short") << QByteArray("TB") << false << 0 << QByteArray();
    QTest::newRow("other code") << QByteArray("ST\x00  7  1", 9) << false << 0 << QByteArray();
}

// Rows that must not be read end here after the first comparison; their index and entry columns
// are only fillers.
void TestTerminalProtocol::readsNameReplies() {
    QFETCH(QByteArray, chunk);
    QFETCH(bool, read);
    QFETCH(int, index);
    QFETCH(QByteArray, entry);
    const std::optional<NameReply> reply = readNameReply(chunk);
    QCOMPARE(bool(reply), read);
    if (!reply)
        return;
    QCOMPARE(int(reply->index), index);
    QCOMPARE(counterListEntry(*reply), entry);
}

// The two fields are cut by position, three characters each after the status byte, and kept as
// text with their padding. A short chunk gives as much as it holds, and a missing field is empty.
void TestTerminalProtocol::readsStatusReplies_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("next");
    QTest::addColumn<QByteArray>("waiting");
    QTest::newRow("no fault") << QByteArray("ST\x00 17  4", 9) << true << 0 << QByteArray(" 17")
                              << QByteArray("  4");
    QTest::newRow("empty queue") << QByteArray("ST\x00---  0", 9) << true << 0 << QByteArray("---")
                                 << QByteArray("  0");
    QTest::newRow("cut after the next ticket")
        << QByteArray("ST\x00 1", 5) << true << 0 << QByteArray(" 1") << QByteArray();
    QTest::newRow("status byte only")
        << QByteArray("ST\x00", 3) << true << 0 << QByteArray() << QByteArray();
    // The positions do not move with the content: from 1000 and a count of 3 the reader takes 100
    // as the ticket, then 0 and two spaces as the count. The 3 is left unread.
    QTest::newRow("four-character ticket shifts the count")
        << QByteArray("ST\x00"
                      "1000  3",
                      10)
        << true << 0 << QByteArray("100") << QByteArray("0  ");
    // With status 9 both fields stay empty although the chunk holds 17 and 4, so a display must
    // not take them for current numbers.
    QTest::newRow("fault leaves the numbers unread")
        << QByteArray("ST\x09 17  4", 9) << true << 9 << QByteArray() << QByteArray();
    QTest::newRow("too short") << QByteArray("ST") << false << 0 << QByteArray() << QByteArray();
}

void TestTerminalProtocol::readsStatusReplies() {
    QFETCH(QByteArray, chunk);
    QFETCH(bool, read);
    QFETCH(int, status);
    QFETCH(QByteArray, next);
    QFETCH(QByteArray, waiting);
    const std::optional<StatusReply> reply = readStatusReply(chunk);
    QCOMPARE(bool(reply), read);
    if (!reply)
        return;
    QCOMPARE(int(reply->status), status);
    QCOMPARE(reply->next, next);
    QCOMPARE(reply->waiting, waiting);
}

// Only the first two letters decide the kind. A bare TB is therefore a name reply here, though
// readNameReply refuses it as too short, so a known kind does not promise a readable reply.
void TestTerminalProtocol::classifiesRepliesByTheirCode_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("kind");
    QTest::newRow("name") << QByteArray("TB\x01x") << int(ServerReplyKind::NameReply);
    QTest::newRow("short name") << QByteArray("TB") << int(ServerReplyKind::NameReply);
    QTest::newRow("status") << QByteArray("ST\x00---  0", 9) << int(ServerReplyKind::StatusReply);
    // The rest of a message that arrived in two parts has no code of its own and cannot be
    // assigned to a kind.
    QTest::newRow("second half of a split message")
        << QByteArray("  4") << int(ServerReplyKind::Unknown);
    QTest::newRow("one byte") << QByteArray("S") << int(ServerReplyKind::Unknown);
    // The codes of the two directions are kept apart: a request is no server reply.
    QTest::newRow("a request code") << QByteArray("RS0") << int(ServerReplyKind::Unknown);
}

void TestTerminalProtocol::classifiesRepliesByTheirCode() {
    QFETCH(QByteArray, chunk);
    QFETCH(int, kind);
    QCOMPARE(int(serverReplyKind(chunk)), kind);
}

// The whole text must be one number: leading spaces and a single sign are allowed, but nothing may
// follow the digits. So a space before 74 passes and one after 12 does not.
void TestTerminalProtocol::readsWholeNumbers_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<long long>("value");
    QTest::newRow("leading spaces") << QByteArray(" 74") << true << 74LL;
    QTest::newRow("leading zero") << QByteArray("05") << true << 5LL;
    QTest::newRow("plus sign") << QByteArray("+10000") << true << 10000LL;
    QTest::newRow("minus sign") << QByteArray("-51") << true << -51LL;
    QTest::newRow("two minus signs") << QByteArray("--5") << false << 0LL;
    QTest::newRow("empty") << QByteArray() << false << 0LL;
    QTest::newRow("spaces only") << QByteArray("  ") << false << 0LL;
    QTest::newRow("trailing letter") << QByteArray("12a") << false << 0LL;
    QTest::newRow("trailing space") << QByteArray("12 ") << false << 0LL;
    QTest::newRow("letters") << QByteArray("abc") << false << 0LL;
    // Twenty nines exceed the largest long long, 9223372036854775807. The result is then empty,
    // not a number cut to the limit.
    QTest::newRow("too many digits") << QByteArray("99999999999999999999") << false << 0LL;
}

// The value is compared only when a number was read, so the 0 in the refused rows is not checked.
void TestTerminalProtocol::readsWholeNumbers() {
    QFETCH(QByteArray, text);
    QFETCH(bool, whole);
    QFETCH(long long, value);
    const std::optional<long long> read = readWholeNumber(text);
    QCOMPARE(bool(read), whole);
    if (read)
        QCOMPARE(*read, value);
}

// The functions tested work on byte arrays alone, so no application object is created.
QTEST_APPLESS_MAIN(TestTerminalProtocol)
#include "tst_terminalprotocol.moc"
