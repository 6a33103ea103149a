// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/unitsim/announcementoutput.h"
#include "tools/unitsim/displayunit.h"
#include "tools/unitsim/framereader.h"
#include "tools/unitsim/printerunit.h"
#include "tools/unitsim/replywriter.h"
#include "tools/unitsim/voicememory.h"

#include <QObject>
#include <QTimer>

// One ticket printer and one display unit on the bus: reads what the server sends,
// lets the addressed unit act on it and answers as that unit would.
class SimulatedUnits : public QObject {
    Q_OBJECT
public:
    // Normal; Silent: no unit answers (the server times out); RefuseAll: every message
    // and download chunk is refused with '?'.
    enum class Mode { Normal, Silent, RefuseAll };

    explicit SimulatedUnits(QObject *parent = nullptr);

    PrinterUnit &printer() { return printerUnit; }
    DisplayUnit &display() { return displayUnit; }
    VoiceMemory &voice() { return voiceMemory; }
    ReplyWriter &replies() { return replyWriter; }
    AnnouncementOutput &announcements() { return output; }

    void setMode(Mode mode);
    Mode mode() const { return currentMode; }
    // How long the line may stay quiet in the middle of a frame or a download before
    // the units give up on it.
    void setQuietTime(int milliseconds) { quietTimer.setInterval(milliseconds); }

    // A customer presses a service button (index 0 to 7) of the printer.
    void pressButton(int index);

public slots:
    // Bytes from the server, in whatever pieces the line delivers them.
    void receive(const QByteArray &bytes);

signals:
    // Bytes for the server.
    void transmit(const QByteArray &bytes);
    // Everything on the line, for the bus log.
    void traffic(bool fromServer, const QByteArray &bytes);
    // One line per thing that happened, for the console and the window.
    void event(const QString &line);
    // A ticket the printer has just printed, after its event line.
    void ticketPrinted(const PrintedTicket &ticket);

private:
    void receiveByte(char byte);
    void receiveDownloadByte(char byte);
    void handleFrame(const FrameReader::Result &result);
    void handleMessage(const UnitFrame &frame);
    void announce(UnitKind kind, const QByteArray &ticket, const QByteArray &voiceCodes);
    void refuse(UnitKind kind, const QString &why);
    void onQuietTimeout();

    FrameReader reader;
    // Looks for a message where a download chunk should begin.
    FrameReader chunkProbe;
    bool probing = false;
    ReplyWriter replyWriter;
    PrinterUnit printerUnit;
    DisplayUnit displayUnit;
    VoiceMemory voiceMemory;
    AnnouncementOutput output;
    QTimer quietTimer;
    Mode currentMode = Mode::Normal;
};
