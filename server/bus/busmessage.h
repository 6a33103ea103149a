// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <QByteArray>
#include <utility>

// The kinds of message on the bus; a reply is acted on by the kind of the message it
// answers.
enum class MessageKind : quint8 {
    None,
    // "!DISPLAYP" or "!PRINTERP": its acknowledgement starts the download's stream.
    DownloadStart,
    // The header or a page of the download, sent raw while the stream holds the line.
    DownloadBlock,
    // "!DISPLAYN": its acknowledgement ends the call and closes the port.
    DisplayCall,
    // A ticket, a status request or a paper cut: its acknowledgement reports the status
    // byte and closes the port.
    PrinterCommand,
    // "!PRINTERS" from the cycle: its acknowledgement may report a button press.
    Poll,
};

// A message submitted to the bus.
struct BusMessage {
    BusMessage(MessageKind kind, QByteArray frame, std::function<bool()> mayGo = {},
               std::function<void()> goingOut = {})
        : kind(kind), frame(std::move(frame)), mayGo(std::move(mayGo)),
          goingOut(std::move(goingOut)) {}

    MessageKind kind;
    // Header, length byte and payload; the checksum is added on the wire.
    QByteArray frame;
    // Asked when the message's turn has come; false keeps it, and the messages of its
    // kind after it, waiting. None: it may go at once.
    std::function<bool()> mayGo;
    // Told just before the frame goes out.
    std::function<void()> goingOut;
};
