// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/simulatedunits.h"

#include "common/monowavfile.h"
#include "tools/unitsim/hexbytes.h"

namespace {
// The unit a message is meant for is the one that answers it, refusals included.
UnitKind answeringKind(const QByteArray &header) {
    // Only the prefix counts, so an unknown "!DISPLAYX" is still refused by the display;
    // everything else falls to the printer.
    return header.startsWith("!DISPLAY") ? UnitKind::Display : UnitKind::Printer;
}
} // namespace

// Connects the parts that receive relies on. Bytes go from receive into the frame reader or the
// voice download, whole messages go on to handleMessage, and answers come back through the reply
// writer, whose signal leaves here as transmit. quietTimer gives up whatever is left half done.
SimulatedUnits::SimulatedUnits(QObject *parent) : QObject(parent) {
    quietTimer.setSingleShot(true);
    quietTimer.setInterval(2000);
    connect(&quietTimer, &QTimer::timeout, this, &SimulatedUnits::onQuietTimeout);
    connect(&replyWriter, &ReplyWriter::replyReady, this, [this](const QByteArray &bytes) {
        emit traffic(false, bytes);
        emit transmit(bytes);
    });
    connect(&voiceMemory, &VoiceMemory::downloadFinished, this, [this](UnitKind kind, int pages) {
        emit event(QStringLiteral("voice download for the %1 complete: %2 pages")
                       .arg(unitKindName(kind))
                       .arg(pages));
    });
}

void SimulatedUnits::pressButton(int index) {
    if (printerUnit.pressButton(index))
        emit event(QStringLiteral("button %1 pressed").arg(index + 1));
    else
        emit event(QStringLiteral("button %1 press lost: %2 presses already waiting")
                       .arg(index + 1)
                       .arg(printerUnit.pendingPresses()));
}

// Setting the current mode again does nothing. Going silent drops queued replies, the open frame
// and a running download, so nothing half done is picked up when the units answer again.
void SimulatedUnits::setMode(Mode mode) {
    if (mode == currentMode)
        return;
    currentMode = mode;
    if (mode == Mode::Silent) {
        replyWriter.clear();
        reader.reset();
        voiceMemory.abandonDownload();
    }
    // Indexed by the mode's value, so the order must match the Mode enum.
    static const char *const names[] = {"normal", "silent", "refusing everything"};
    emit event(QStringLiteral("units %1").arg(QLatin1String(names[static_cast<int>(mode)])));
}

void SimulatedUnits::receive(const QByteArray &bytes) {
    // Reported ahead of the mode check, so bytes that silent units ignore still show up as
    // traffic.
    emit traffic(true, bytes);
    if (currentMode == Mode::Silent)
        return;
    for (const char byte : bytes)
        receiveByte(byte);
    // Restarted by each batch that leaves a frame or a download open, so the 2000 ms count from
    // the last bytes received.
    if (reader.inFrame() || voiceMemory.downloading())
        quietTimer.start();
    else
        quietTimer.stop();
}

void SimulatedUnits::receiveByte(char byte) {
    if (voiceMemory.downloading()) {
        // A whole message where the next chunk should begin means the server gave the
        // download up (it was aborted, or the image file was missing): the units take
        // the message instead of swallowing it as voice data.
        if (voiceMemory.awaitingChunk()) {
            chunkProbe.reset();
            probing = byte == '!';
        }
        if (probing) {
            const auto result = chunkProbe.push(byte);
            // Any verdict ends the probe. Voice data that merely begins with 0x21 mostly gives an
            // unknown header at its ninth byte, and the chunk carries on undamaged, since the
            // probed bytes went to the download too.
            probing = !result;
            if (result && result->verdict == FrameReader::Verdict::Accepted) {
                emit event(QStringLiteral("voice download for the %1 abandoned: a message "
                                          "came instead of the next chunk")
                               .arg(unitKindName(voiceMemory.downloadKind())));
                // Must come before handleFrame: the message may itself start a new download, which
                // this call would otherwise throw away.
                voiceMemory.abandonDownload();
                handleFrame(*result);
                return;
            }
        }
        receiveDownloadByte(byte);
        return;
    }
    if (const auto result = reader.push(byte))
        handleFrame(*result);
}

void SimulatedUnits::receiveDownloadByte(char byte) {
    const UnitKind kind = voiceMemory.downloadKind();
    const VoiceDownload::Step step = voiceMemory.receive(byte);
    if (step == VoiceDownload::Step::More)
        return;
    if (step == VoiceDownload::Step::Refused) {
        refuse(kind, QStringLiteral("voice download for the %1 refused: bad image size")
                         .arg(unitKindName(kind)));
        return;
    }
    // handleFrame lets no download start in this mode, so this applies when the mode was switched
    // while one was running. The refusal waits until a step calls for an answer.
    if (currentMode == Mode::RefuseAll) {
        voiceMemory.abandonDownload();
        refuse(kind, QStringLiteral("voice download for the %1 refused").arg(unitKindName(kind)));
        return;
    }
    if (step == VoiceDownload::Step::Finished)
        voiceMemory.keepDownload();
    replyWriter.acknowledge(kind, 0);
}

void SimulatedUnits::handleFrame(const FrameReader::Result &result) {
    const QString header = QString::fromLatin1(result.frame.header);
    switch (result.verdict) {
    case FrameReader::Verdict::UnknownHeader:
        refuse(answeringKind(result.frame.header),
               QStringLiteral("refused unknown header %1").arg(hexBytes(result.frame.header)));
        return;
    case FrameReader::Verdict::WrongChecksum:
        refuse(answeringKind(result.frame.header),
               QStringLiteral("refused %1: wrong checksum").arg(header));
        return;
    case FrameReader::Verdict::Accepted:
        break;
    }
    // Checked after the verdicts, so a bad frame is still reported with its own reason in this
    // mode.
    if (currentMode == Mode::RefuseAll) {
        refuse(answeringKind(result.frame.header),
               QStringLiteral("refused %1 (refusing everything)").arg(header));
        return;
    }
    handleMessage(result.frame);
}

// Expects a header the reader knows. For tickets and calls the reply is queued before the
// announcement is made, so its delay counts from the message and does not grow by the time spent
// on the audio.
void SimulatedUnits::handleMessage(const UnitFrame &frame) {
    const QByteArray &header = frame.header;
    if (header == "!PRINTERS") {
        const quint8 status = printerUnit.takeStatusForPoll();
        replyWriter.acknowledge(UnitKind::Printer, status);
        // Status 0xA1 has bit 7 set; 0xA1 >> 4 is 10, masked to 2, so button 3 is reported.
        if (status & 0x80) {
            emit event(QStringLiteral("poll took button %1 (status %2)")
                           .arg(((status >> 4) & 0x07) + 1)
                           .arg(hexBytes(QByteArray(1, static_cast<char>(status)))));
        }
    } else if (header == "!PRINTERN") {
        if (!printerUnit.print(frame.payload)) {
            refuse(UnitKind::Printer, QStringLiteral("refused !PRINTERN: not a ticket (%1 bytes)")
                                          .arg(frame.payload.size()));
            return;
        }
        // status() leaves waiting presses in the queue, so they are still there for the next poll.
        replyWriter.acknowledge(UnitKind::Printer, printerUnit.status());
        const PrintedTicket &ticket = printerUnit.tickets().constLast();
        emit event(QStringLiteral("printed ticket %1 button %2 waiting %3, voice codes %4")
                       .arg(QString::fromLatin1(ticket.number))
                       .arg(ticket.button)
                       .arg(QString::fromLatin1(ticket.waiting).rightJustified(2))
                       .arg(hexBytes(ticket.voiceCodes)));
        emit ticketPrinted(ticket);
        announce(UnitKind::Printer, ticket.number, ticket.voiceCodes);
    } else if (header == "!PRINTERC") {
        if (!printerUnit.cut(frame.payload)) {
            refuse(UnitKind::Printer,
                   QStringLiteral("refused !PRINTERC: %1 bytes").arg(frame.payload.size()));
            return;
        }
        replyWriter.acknowledge(UnitKind::Printer, printerUnit.status());
        emit event(QStringLiteral("printer cut, cut time %1")
                       .arg(static_cast<quint8>(frame.payload.at(5))));
    } else if (header == "!DISPLAYN") {
        if (!displayUnit.show(frame.payload)) {
            refuse(UnitKind::Display, QStringLiteral("refused !DISPLAYN: not a call (%1 bytes)")
                                          .arg(frame.payload.size()));
            return;
        }
        replyWriter.acknowledge(UnitKind::Display, 0);
        const DisplayCall &call = displayUnit.calls().constLast();
        emit event(QStringLiteral("display call %1 -> counter %2, voice codes %3")
                       .arg(QString::fromLatin1(call.ticket), QString::fromLatin1(call.counter),
                            hexBytes(call.voiceCodes)));
        announce(UnitKind::Display, call.ticket, call.voiceCodes);
    } else {
        // Just "!DISPLAYP" and "!PRINTERP" get here, as the reader accepts six headers and four
        // are handled above.
        const UnitKind kind = header == "!DISPLAYP" ? UnitKind::Display : UnitKind::Printer;
        voiceMemory.beginDownload(kind);
        replyWriter.acknowledge(kind, 0);
        emit event(QStringLiteral("voice download for the %1 started").arg(unitKindName(kind)));
    }
}

void SimulatedUnits::announce(UnitKind kind, const QByteArray &ticket,
                              const QByteArray &voiceCodes) {
    if (!voiceMemory.hasImage(kind))
        return;
    const QByteArray samples = voiceMemory.samples(kind, voiceCodes);
    const QString path = output.announce(kind, samples);
    if (path.isEmpty()) {
        emit event(QStringLiteral("voice %1 %2: could not write the announcement into %3")
                       .arg(unitKindName(kind), QString::fromLatin1(ticket), output.folder()));
        return;
    }
    // Two bytes make a sample, so 2 * unitSampleRate bytes are reported as 1.00 s.
    emit event(QStringLiteral("voice %1 %2: %3 s -> %4")
                   .arg(unitKindName(kind), QString::fromLatin1(ticket))
                   .arg(double(samples.size()) / 2 / unitSampleRate, 0, 'f', 2)
                   .arg(path));
}

void SimulatedUnits::refuse(UnitKind kind, const QString &why) {
    replyWriter.refuse(kind);
    emit event(why);
}

// Drops what a sender left open; otherwise its next message would be taken as the rest of the old
// frame. After a switch to silent mode it finds nothing open and does nothing.
void SimulatedUnits::onQuietTimeout() {
    if (voiceMemory.downloading()) {
        emit event(QStringLiteral("voice download for the %1 abandoned: the line went quiet")
                       .arg(unitKindName(voiceMemory.downloadKind())));
        voiceMemory.abandonDownload();
    }
    if (reader.inFrame()) {
        emit event(QStringLiteral("dropped a half-received frame: the line went quiet"));
        reader.reset();
    }
}
