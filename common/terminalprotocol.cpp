// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/terminalprotocol.h"

#include "common/decimalfield.h"
#include "common/wholenumber.h"

using namespace TerminalProtocol;

namespace {
// Builds and parses the byte messages that terminals and server exchange, without touching a
// socket or keeping state between calls. Requests go out as a code, a counter field and optional
// text; on the server a received chunk is first cut by splitTerminalRequests, and each piece is
// then decoded by readTerminalRequest. Replies run the other way: buildNameReply and
// buildStatusReply make them, serverReplyKind sorts them, and the matching read function takes out
// the fields. Builders and readers must agree on the byte positions, since nothing in a message
// marks where a field begins.
constexpr qsizetype codeSize = 2;
constexpr qsizetype shortestMessage = 3;
// The server reads a ticket number from at most three bytes after the counter digit.
constexpr qsizetype ticketFieldStart = 3;
constexpr qsizetype ticketFieldSize = 3;
constexpr int highestShownTicket = 1000;
constexpr qsizetype statusReplySize = 9;

bool hasCode(const QByteArray &chunk, const QByteArray &code) {
    return chunk.size() >= codeSize && chunk.first(codeSize) == code;
}

bool hasRequestCodeAt(const QByteArray &chunk, qsizetype at) {
    // Guards the slice below, which must stay inside the chunk; it also makes the end of the chunk
    // count as "no further request".
    if (chunk.size() - at < codeSize)
        return false;
    const QByteArrayView code = QByteArrayView(chunk).sliced(at, codeSize);
    for (const QByteArray &known : {nameRequestCode, statusRequestCode, nextCustomerCode,
                                    callNumberCode, repeatCallCode, deleteCallCode, transferCode})
        if (code == known)
            return true;
    return false;
}

// The bytes a request's counter and number fields are made of.
bool isFieldByte(char byte) {
    return (byte >= '0' && byte <= '9') || byte == ' ' || byte == '+' || byte == '-';
}

// Where the request that begins at `start` ends: "RT" after its one index byte, the
// others after their run of field bytes.
qsizetype requestEnd(const QByteArray &chunk, qsizetype start) {
    // The index is a raw byte that may equal a digit or a letter, so it is counted, not scanned. A
    // bare "RT" ends at the chunk's end, two bytes long, which the splitter takes as incomplete.
    if (QByteArrayView(chunk).sliced(start).startsWith(nameRequestCode))
        return std::min(start + shortestMessage, chunk.size());
    qsizetype end = start + codeSize;
    // Code letters are not field bytes, so the run stops at the next request: in "NC245NN0" the
    // first one ends at offset 5.
    while (end < chunk.size() && isFieldByte(chunk.at(end)))
        ++end;
    return end;
}

QByteArray request(const QByteArray &code, int clerkindex, const QByteArray &text = {}) {
    return code + counterField(clerkindex) + text;
}
} // namespace

quint8 inttobyte(qint64 value) {
    return value >= 0 && value <= 255 ? quint8(value) : 255;
}

QByteArray counterField(int clerkindex) {
    return QByteArray::number(inttobyte(clerkindex));
}

QByteArray buildNameRequest(quint8 nameindex) {
    // The cast appends the index as one raw byte, not as decimal text: index 0 gives "RT" and a
    // zero byte.
    return nameRequestCode + char(nameindex);
}

QByteArray buildStatusRequest(int clerkindex) {
    return request(statusRequestCode, clerkindex);
}

QByteArray buildNextCustomerRequest(int clerkindex) {
    return request(nextCustomerCode, clerkindex);
}

QByteArray buildCallNumberRequest(int clerkindex, qint32 givennumber) {
    return request(callNumberCode, clerkindex, QByteArray::number(givennumber));
}

QByteArray buildRepeatCallRequest(int clerkindex, const QByteArray &lastcalled) {
    return request(repeatCallCode, clerkindex, lastcalled);
}

QByteArray buildDeleteCallRequest(int clerkindex, const QByteArray &numberText) {
    return request(deleteCallCode, clerkindex, numberText);
}

QByteArray buildTransferRequest(int clerkindex, int service, const QByteArray &lastcalled) {
    // Service 3 with "045" at counter 2 gives "NT23045"; readTerminalRequest returns that service
    // as 2, counting from zero.
    return request(transferCode, clerkindex, QByteArray::number(service) + lastcalled);
}

ServerReplyKind serverReplyKind(const QByteArray &chunk) {
    // Two bytes are enough here, while the read functions want three, so a known kind can still
    // give an empty optional.
    if (hasCode(chunk, nameReplyCode))
        return ServerReplyKind::NameReply;
    if (hasCode(chunk, statusReplyCode))
        return ServerReplyKind::StatusReply;
    return ServerReplyKind::Unknown;
}

std::optional<NameReply> readNameReply(const QByteArray &chunk) {
    if (!hasCode(chunk, nameReplyCode) || chunk.size() < shortestMessage)
        return std::nullopt;
    return NameReply{quint8(chunk.at(2)), chunk.mid(3)};
}

QByteArray counterListEntry(const NameReply &reply) {
    return QByteArray::number(int(reply.index) + 1) + ". " + reply.name;
}

QList<QByteArray> splitStatusReplies(const QByteArray &chunk) {
    QList<QByteArray> replies;
    for (qsizetype at = 0; at < chunk.size(); at += statusReplySize) {
        const QByteArray reply = chunk.mid(at, statusReplySize);
        // One short or foreign piece rejects the whole split: 18 bytes of two replies give two
        // entries, but 20 bytes come back as a single chunk.
        if (reply.size() < statusReplySize || !hasCode(reply, statusReplyCode))
            return {chunk};
        replies.append(reply);
    }
    // An empty chunk gives a list with one empty entry, so the list itself is never empty.
    return replies.isEmpty() ? QList<QByteArray>{chunk} : replies;
}

std::optional<StatusReply> readStatusReply(const QByteArray &chunk) {
    if (!hasCode(chunk, statusReplyCode) || chunk.size() < shortestMessage)
        return std::nullopt;
    StatusReply reply;
    reply.status = quint8(chunk.at(2));
    if (reply.status == 0) {
        // A cut reply is tolerated: mid() returns what is there, so a 5-byte chunk gives two
        // characters for next and none for waiting.
        reply.next = chunk.mid(3, 3);
        reply.waiting = chunk.mid(6, 3);
    }
    return reply;
}

QList<QByteArray> splitTerminalRequests(const QByteArray &chunk) {
    QList<QByteArray> requests;
    qsizetype start = 0;
    if (hasRequestCodeAt(chunk, 0)) {
        for (;;) {
            // "RS0NN0RS0" is cut at 3 and at 6. Each round moves on by at least three bytes, so
            // the loop ends, and the last request is appended after it.
            const qsizetype end = requestEnd(chunk, start);
            // A request without its field is no request of its own: the rest stays with it.
            if (end - start < shortestMessage || !hasRequestCodeAt(chunk, end))
                break;
            requests.append(chunk.sliced(start, end - start));
            start = end;
        }
    }
    requests.append(chunk.sliced(start));
    return requests;
}

std::optional<TerminalRequest> readTerminalRequest(const QByteArray &chunk) {
    if (chunk.size() < shortestMessage)
        return std::nullopt;
    using Kind = TerminalRequest::Kind;
    const quint8 byte3 = quint8(chunk.at(2));
    TerminalRequest request;
    const auto readTicket = [&](qsizetype start = ticketFieldStart) {
        // A chunk that ends before the field gives an empty view, because slicing past the end is
        // not allowed.
        const QByteArrayView field =
            start < chunk.size() ? QByteArrayView(chunk).sliced(start) : QByteArrayView();
        const LenientNumber number =
            readLenientNumber(field.first(std::min(ticketFieldSize, field.size())));
        request.ticket = number.value;
        request.ticketHasDigits = number.hasDigits;
    };
    // The codes are compared in this order; at most one matches.
    if (hasCode(chunk, nameRequestCode)) {
        request.kind = Kind::NameRequest;
        request.nameIndex = byte3;
    } else if (hasCode(chunk, statusRequestCode)) {
        request.kind = Kind::StatusRequest;
        // The digit's low bits are its value: '8' is 0x38, which 15 keeps as 8, while the mask of
        // 7 used by the other requests would turn it into counter 0.
        request.counter = byte3 & 15;
    } else if (hasCode(chunk, nextCustomerCode)) {
        request.kind = Kind::NextCustomer;
        request.counter = byte3 & 7;
    } else if (hasCode(chunk, deleteCallCode)) {
        request.kind = Kind::DeleteCall;
        // The call is freed whoever called it; the counter only tells who deleted it.
        request.counter = byte3 & 7;
        readTicket();
    } else if (hasCode(chunk, callNumberCode)) {
        request.kind = Kind::CallNumber;
        request.counter = byte3 & 7;
        readTicket();
    } else if (hasCode(chunk, repeatCallCode)) {
        request.kind = Kind::RepeatCall;
        request.counter = byte3 & 7;
        readTicket();
    } else if (hasCode(chunk, transferCode)) {
        request.kind = Kind::Transfer;
        request.counter = byte3 & 7;
        // With no fourth byte the digit is 0, which falls outside '1' to '8' and so gives service
        // -1.
        const char digit = chunk.size() > shortestMessage ? chunk.at(shortestMessage) : 0;
        request.service = digit >= '1' && digit <= '8' ? digit - '1' : -1;
        // The service digit takes the fourth byte, so the ticket starts one byte later than in the
        // other requests.
        readTicket(ticketFieldStart + 1);
    }
    return request;
}

QByteArray buildNameReply(quint8 nameIndex, const QByteArray &name) {
    return nameReplyCode + char(nameIndex) + name;
}

QByteArray buildStatusReply(quint8 prnstatus, quint16 nextTicket, quint16 waiting) {
    const QByteArray next =
        nextTicket <= highestShownTicket ? decimalField(nextTicket, 3) : noTicketText;
    // Ticket 45 with 7 waiting gives "ST", the status byte, " 45" and "  7": the 9 bytes
    // splitStatusReplies counts on. Both numbers are sent even with a fault status, though
    // readStatusReply then leaves them out.
    return statusReplyCode + char(prnstatus) + next + decimalField(waiting, 3);
}
