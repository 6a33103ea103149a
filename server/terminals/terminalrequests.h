// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/terminalprotocol.h"

#include <functional>
#include <optional>
#include <QByteArray>
#include <QList>

class Queues;
class TerminalLiveness;
class TextTables;

// What a terminal's request does on the server and what it answers: names, the status
// of a counter's queue, and the four call commands. A received chunk is split into the
// requests it holds, and each is acted on in order.
class TerminalRequests {
public:
    // `printerStatus` gives the printer's fault flags from its last poll.
    TerminalRequests(Queues &queues, const TextTables &texts, TerminalLiveness &liveness,
                     std::function<quint8()> printerStatus);

    // Acts on each request the chunk holds, in order, and returns their replies in order.
    QList<QByteArray> handleChunk(const QByteArray &chunk);
    // Acts on one request and returns the reply to send back, if the request has one.
    // Malformed requests change nothing and get no reply.
    std::optional<QByteArray> handle(const QByteArray &bytes);

    // Told of every call, repeat, delete and transfer command that changed the call table
    // or the queues.
    std::function<void(TerminalRequest::Kind kind, quint16 ticket, quint8 counter)> callCommanded;

private:
    Queues &queues;
    const TextTables &texts;
    TerminalLiveness &liveness;
    const std::function<quint8()> printerStatus;
};
