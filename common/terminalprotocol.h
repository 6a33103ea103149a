// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QByteArray>
#include <QList>
#include <QtGlobal>

// The messages between the clerk terminals and the server. A message is a two-letter
// code and its fields, with no terminator, length or checksum; each side writes one
// message with one send and takes every received chunk as one message, reading its
// fields from fixed positions. These functions only build and read bytes; the sockets
// of both programs move whole chunks.

namespace TerminalProtocol {
inline const QByteArray nameRequestCode = QByteArrayLiteral("RT");
inline const QByteArray nameReplyCode = QByteArrayLiteral("TB");
inline const QByteArray statusRequestCode = QByteArrayLiteral("RS");
inline const QByteArray statusReplyCode = QByteArrayLiteral("ST");
inline const QByteArray nextCustomerCode = QByteArrayLiteral("NN");
inline const QByteArray callNumberCode = QByteArrayLiteral("NC");
inline const QByteArray repeatCallCode = QByteArrayLiteral("NR");
inline const QByteArray deleteCallCode = QByteArrayLiteral("ND");
inline const QByteArray transferCode = QByteArrayLiteral("NT");
} // namespace TerminalProtocol

// A counter index as one byte: the value itself when it lies in 0 to 255, else 255.
quint8 inttobyte(qint64 value);

// The counter field of every terminal request but "RT": the decimal text of
// inttobyte(clerkindex), unpadded: "0" to "9" for a chosen counter, "255" for none (-1).
QByteArray counterField(int clerkindex);

// ---- Terminal side, building the requests -------------------------------------------

// "RT" and the raw name index byte: 3 bytes.
QByteArray buildNameRequest(quint8 nameindex);
// "RS" and the counter field.
QByteArray buildStatusRequest(int clerkindex);
// "NN" and the counter field.
QByteArray buildNextCustomerRequest(int clerkindex);
// "NC", the counter field and the number in unpadded decimal.
QByteArray buildCallNumberRequest(int clerkindex, qint32 givennumber);
// "NR", the counter field and the last called number as it was shown (may be empty).
QByteArray buildRepeatCallRequest(int clerkindex, const QByteArray &lastcalled);
// "ND", the counter field and the number field's text unchanged.
QByteArray buildDeleteCallRequest(int clerkindex, const QByteArray &numberText);
// "NT", the counter field, the service's digit "1" to "8", and the last called number as
// "NR" sends it: the customer last called here is sent on to that service.
QByteArray buildTransferRequest(int clerkindex, int service, const QByteArray &lastcalled);

// ---- Terminal side, reading the replies ---------------------------------------------

enum class ServerReplyKind { Unknown, NameReply, StatusReply };
// What a received chunk is, by its first two bytes alone.
ServerReplyKind serverReplyKind(const QByteArray &chunk);

struct NameReply {
    quint8 index = 0;
    QByteArray name; // Windows-1250, everything after the index byte
};
// A "TB" chunk; nothing when it is shorter than 3 bytes or is not "TB".
std::optional<NameReply> readNameReply(const QByteArray &chunk);
// The counter list entry of a name reply: index plus 1, ". ", the name ("3. Pénztár").
QByteArray counterListEntry(const NameReply &reply);

struct StatusReply {
    quint8 status = 0;  // printer fault flags; 0 means no fault
    QByteArray next;    // bytes 4 to 6, only read when status is 0 (shorter if cut)
    QByteArray waiting; // bytes 7 to 9, likewise
};
// The status replies a received chunk holds: after a pause on the network the server's
// answers to the terminal's queued status requests can arrive together. A chunk made of
// whole 9-byte "ST" replies gives each; any other chunk comes back whole.
QList<QByteArray> splitStatusReplies(const QByteArray &chunk);

// An "ST" chunk; nothing when it is shorter than 3 bytes or is not "ST".
std::optional<StatusReply> readStatusReply(const QByteArray &chunk);

// ---- Server side, reading the requests ----------------------------------------------

struct TerminalRequest {
    enum class Kind {
        Unknown,
        NameRequest,
        StatusRequest,
        NextCustomer,
        CallNumber,
        RepeatCall,
        DeleteCall,
        Transfer
    };
    Kind kind = Kind::Unknown;
    // "RT": byte 3 as an unsigned value, the row of the counter-name table.
    quint8 nameIndex = 0;
    // "RS": byte 3 masked with 15 (0 to 15; above 7 names no counter).
    // "NN", "NC", "NR", "NT": byte 3 masked with 7 (0 to 7). Unused by "ND" and "RT".
    int counter = 0;
    // "NT": the service the customer is sent on to, 0 to 7 from the digit "1" to "8" in
    // byte 4; -1 for any other byte.
    int service = -1;
    // "NC", "NR", "ND": the number read leniently from bytes 4 to 6 ("NT": 5 to 7). Only 0
    // to 999 names a ticket; `ticketHasDigits` is false when the field held no digit at
    // all.
    long long ticket = 0;
    bool ticketHasDigits = false;
};
// The requests a received chunk holds, in order. A terminal sends each request with one
// send, but after a pause on the network its queued requests arrive together
// ("RS0NN0RS0"). A request's fields are digits, spaces and signs ("RT" carries exactly
// one raw byte), so a new request begins where a known request code follows a complete
// one. A chunk that holds one request, or whose bytes are not a run of requests, comes
// back whole; bytes after the last request that begin no known code stay with it.
QList<QByteArray> splitTerminalRequests(const QByteArray &chunk);

// Reads one received chunk. A chunk shorter than 3 bytes gives nothing (it is ignored);
// a chunk with no known code gives Kind::Unknown.
std::optional<TerminalRequest> readTerminalRequest(const QByteArray &chunk);

// ---- Server side, building the replies ----------------------------------------------

// "TB", the request's index byte unchanged, then the counter's name (may be empty).
QByteArray buildNameReply(quint8 nameIndex, const QByteArray &name);
// "ST", the status byte, the next ticket right-aligned in 3 characters ("---" when it is
// above 1000, so 0xFFFF for an empty queue), and the waiting count right-aligned in 3.
QByteArray buildStatusReply(quint8 prnstatus, quint16 nextTicket, quint16 waiting);
