// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/bus/devicenames.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class CommLog;
class Prompts;
class SerialPort;
class ServerSettings;

// The request and reply transactions on the serial bus: opening the port on demand,
// sending a frame with its checksum, assembling the units' 10-byte "!CENTRAL" replies
// and acting on them by the kind of the latest message, and the reply time-out.
// What other modules do with a reply is announced by the signals below.
//
// One message is on the line at a time. A reply names neither its unit nor its message,
// so it can only be matched by order: after a frame goes out the line stays taken until
// its reply is recognised, or until the reply window has passed without one. A message
// given up that way leaves the line taken until nothing has arrived for a short quiet
// time, and what arrives meanwhile is its late reply: thrown away, never read as the
// answer to the next message. The 20 s reply time-out counts on beside this as before.
class BusTransactions : public QObject {
    Q_OBJECT
public:
    BusTransactions(const ServerSettings &settings, Prompts &prompts, CommLog &commlog,
                    SerialPort &port, QObject *parent = nullptr);

    static constexpr int frameLimit = 255;
    static constexpr int rxbufferLimit = 128;
    static constexpr int replyTimeoutMs = 20000;
    // How long a reply is waited for before the line goes on without it: well above the
    // slowest unit that still works (1 s), well below the 20 s that count a time-out.
    static constexpr int replyWindowMs = 1500;
    // A given-up message's late bytes are over once the line was quiet this long.
    static constexpr int quietLineMs = 50;

    // The transaction state. Every sender sets msgtype, then waitreply to 1, just before
    // sendstring; the voice download ends its transactions by setting waitreply to 0.
    quint8 waitreply = 0;
    quint8 msgtype = 0;

    // The reply timer.
    QTimer Timer2;

    // The bytes received since the last '!', at most 128.
    const QByteArray &received() const { return rxbuffer; }
    // The voice download starts every block with an empty buffer.
    void clearRxbuffer() { rxbuffer.clear(); }
    // Reply time-outs since communication was last started; stays at 255.
    quint8 timeouts() const { return timeoutcount; }
    // Starting communication forgives the earlier time-outs.
    void resetTimeoutcount() { timeoutcount = 0; }

    // Makes sure the port of the selected entry is open; false (after an error box)
    // when it can't be. While one such box is open, further failures show none.
    // While `unattended` is set, no box waits for a click: the failure is announced by
    // unattendedOpenFailed, again only when it changes (another port, device or error),
    // and unattendedPortOpened says when the port opens after it.
    bool comportopen();
    // Set by a start without an operator (--start); an operator's command clears it.
    void setUnattended(bool on);
    // Writes the frame (header, length, payload) byte by byte, then its checksum, and
    // starts the reply timer unless it runs. A frame over 255 bytes is refused before
    // anything is written: std::length_error. A write the system rejects ends the frame
    // there: std::runtime_error, and no reply timer.
    void sendstring(const QByteArray &frame);
    // Starts a transaction of this kind: msgtype and waitreply, then the frame.
    void transmit(quint8 type, const QByteArray &frame);
    // The voice download's data blocks go to the line as they are. Like every frame,
    // they are handed to the system before this returns; the line is taken until the
    // block is answered.
    void writeRaw(const QByteArray &bytes);
    void closePort();
    void discardInput();
    // Program end: stops the reply timer, throws away what waits in both directions and
    // closes the port.
    void shutdown();

    // True while the box of a failed opening is open.
    bool openErrorShowing() const { return openErrorOpen; }

    // True when a new message may go out: the last one was answered or given up, and
    // the line has been quiet since.
    bool lineFree() const { return !awaiting && !staleBytes.isActive(); }
    // The reply window of the message on the line, and the quiet time after one given up.
    QTimer replyWindow;
    QTimer staleBytes;

public Q_SLOTS:
    // The port has received characters. Never runs twice at once: what arrives while a
    // box opened from here is open is handled once this call has finished.
    void Comm1RxChar();
    // No reply within 20 s.
    void Timer2Timer();
    // The system rejected bytes that went out from the event loop: no reply timer, and
    // the reason goes to the general error handler.
    void onWriteFailed(const QString &reason);
    // The reply window passed: the message on the line is given up unless its reply has
    // arrived meanwhile.
    void onReplyWindowEnded();
    // A given-up message's late bytes are over.
    void onLineQuiet();

Q_SIGNALS:
    // The voice download start (msgtype 1) was acknowledged: send the header page.
    void promHeaderDue();
    // A download block (msgtype 2) was acknowledged: send the next page.
    void promPageDue();
    // A download transaction was refused or timed out: end the download.
    void promSendingEnds();
    // A printer poll (msgtype 5) was acknowledged with this data byte.
    void keyReported(quint8 databyte);
    // A printer command (msgtype 4) was acknowledged with this status byte.
    void printerStatusAcknowledged(quint8 databyte);
    // The fourth time-out since communication started, and every later one: stop the
    // communication cycle and the TCP listener.
    void timeoutLimitReached();
    // The line is free for the next message.
    void lineFreed();
    // An unattended start could not open `portName` (the device it means: `device`);
    // `failure` is the text the box would have shown.
    // `code` is the port's error code (0 when no port is selected).
    void unattendedOpenFailed(const QString &portName, const QString &device,
                              const QString &failure, int code);
    // The port opened after a failure was announced.
    void unattendedPortOpened();

private:
    // False when the input ran dry or was thrown away.
    bool handleReceivedCharacters();
    void acknowledge(quint8 databyte);
    void abandonTransaction();
    void endDisplayCall();
    void endAwaiting();
    void writeBytes(const QByteArray &bytes);
    void announceIfFree();

    const ServerSettings &settings;
    Prompts &prompts;
    CommLog &commlog;
    SerialPort &port;
    DeviceNames deviceNames;

    QByteArray rxbuffer;
    quint8 timeoutcount = 0;
    bool receiving = false;
    bool openErrorOpen = false;
    // A frame went out and neither its reply nor the end of its window has come.
    bool awaiting = false;
    // Once, when the window ends long after it should have (the program was held up),
    // a reply that arrived meanwhile is read before the message is given up.
    bool windowExtended = false;
    QElapsedTimer sentAt;
    bool unattended = false;
    // The failure last announced (port, device and error), empty when none is.
    QString announcedFailure;
};
