// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/terminals/terminalrequests.h"

#include "common/terminalprotocol.h"
#include "server/core/queues.h"
#include "server/core/texttables.h"
#include "server/terminals/terminalliveness.h"

#include <utility>

namespace {
// A number field names a ticket only with at least one digit and a value the call table
// covers. Without a digit ("---" or nothing) the command is ignored, so a repeat after
// an empty queue never announces ticket 0, which is never issued.
bool namesTicket(const TerminalRequest &request) {
    // The range is tested before callers narrow the ticket to quint16, where a negative number
    // would wrap round to some other ticket.
    return request.ticketHasDigits && request.ticket >= 0 && request.ticket < Queues::callTableSize;
}
} // namespace

// Queues, texts and liveness are kept as references and must outlive this object; printerStatus is
// called afresh for each status reply.
TerminalRequests::TerminalRequests(Queues &queues, const TextTables &texts,
                                   TerminalLiveness &liveness,
                                   std::function<quint8()> printerStatus)
    : queues(queues), texts(texts), liveness(liveness), printerStatus(std::move(printerStatus)) {}

QList<QByteArray> TerminalRequests::handleChunk(const QByteArray &chunk) {
    QList<QByteArray> replies;
    // Requests without an answer add nothing, so the list can be shorter than the chunk's
    // requests.
    for (const QByteArray &request : splitTerminalRequests(chunk))
        if (std::optional<QByteArray> reply = handle(request))
            replies.append(std::move(*reply));
    return replies;
}

std::optional<QByteArray> TerminalRequests::handle(const QByteArray &bytes) {
    const std::optional<TerminalRequest> request = readTerminalRequest(bytes);
    if (!request)
        return std::nullopt;
    using Kind = TerminalRequest::Kind;
    switch (request->kind) {
    case Kind::NameRequest: {
        const int row = request->nameIndex;
        // A row past the last counter is still answered, with an empty name.
        return buildNameReply(request->nameIndex, row < TextTables::counterCount
                                                      ? texts.counterName(row)
                                                      : QByteArray());
    }
    case Kind::StatusRequest: {
        // Checked first, so that a counter without a queue neither refreshes a countdown nor gets
        // a reply.
        if (request->counter >= Queues::queueCount)
            return std::nullopt;
        liveness.markAlive(request->counter);
        const quint32 status = queues.counterStatus(quint8(request->counter));
        // One 32-bit status holds two 16-bit values, low half first: 0x00050012 is sent as 0x0012,
        // then 0x0005.
        return buildStatusReply(printerStatus(), quint16(status & 0xFFFF), quint16(status >> 16));
    }
    // Unlike the commands below, this one does not run callCommanded.
    case Kind::NextCustomer:
        queues.getfromfifo(quint8(request->counter));
        break;
    case Kind::CallNumber:
    case Kind::RepeatCall:
        if (!namesTicket(*request))
            break;
        if (request->kind == Kind::CallNumber)
            queues.callNumber(quint16(request->ticket), quint8(request->counter));
        else
            queues.armCall(quint16(request->ticket), quint8(request->counter));
        // Runs after the queues have changed, and only if set, as calling an empty std::function
        // throws.
        if (callCommanded)
            callCommanded(request->kind, quint16(request->ticket), quint8(request->counter));
        break;
    case Kind::DeleteCall:
        if (!namesTicket(*request))
            break;
        queues.deleteCall(quint16(request->ticket));
        if (callCommanded)
            callCommanded(request->kind, quint16(request->ticket), quint8(request->counter));
        break;
    case Kind::Transfer:
        // The order matters: transfer runs only once ticket and service have passed, since a
        // service of -1 would become 255 as quint8. A transfer that returns false is not reported.
        if (!namesTicket(*request) || request->service < 0 ||
            !queues.transfer(quint16(request->ticket), quint8(request->service)))
            break;
        if (callCommanded)
            callCommanded(request->kind, quint16(request->ticket), quint8(request->counter));
        break;
    case Kind::Unknown:
        break;
    }
    // Call commands end here whether carried out or ignored, so the terminal gets no reply to
    // either.
    return std::nullopt;
}
