#pragma once

#include "server/bus/devicenames.h"

#include <QByteArray>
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
class BusTransactions : public QObject {
    Q_OBJECT
public:
    BusTransactions(const ServerSettings &settings, Prompts &prompts, CommLog &commlog,
                    SerialPort &port, QObject *parent = nullptr);

    static constexpr int frameLimit = 255;
    static constexpr int rxbufferLimit = 128;
    static constexpr int replyTimeoutMs = 20000;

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
    // While `unattended` is set, no box waits for a click: the failure is announced once
    // by unattendedOpenFailed, and again only after the port has opened once.
    bool comportopen();
    // Set by a start without an operator (--start); an operator's command clears it.
    void setUnattended(bool on);
    // Writes the frame (header, length, payload) byte by byte, then its checksum, and
    // starts the reply timer unless it runs. A frame over 255 bytes is refused before
    // anything is written: std::length_error. A write the system rejects ends the frame
    // there: std::runtime_error, and no reply timer.
    void sendstring(const QByteArray &frame);
    // The voice download's data blocks go to the line as they are. Like every frame,
    // they are handed to the system before this returns.
    void writeRaw(const QByteArray &bytes);
    void closePort();
    void discardInput();
    // Program end: stops the reply timer, throws away what waits in both directions and
    // closes the port.
    void shutdown();

    // True while the box of a failed opening is open.
    bool openErrorShowing() const { return openErrorOpen; }

public Q_SLOTS:
    // The port has received characters. Never runs twice at once: what arrives while a
    // box opened from here is open is handled once this call has finished.
    void Comm1RxChar();
    // No reply within 20 s.
    void Timer2Timer();
    // The system rejected bytes that went out from the event loop: no reply timer, and
    // the reason goes to the general error handler.
    void onWriteFailed(const QString &reason);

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
    // An unattended start could not open `portName` (the device it means: `device`);
    // `failure` is the text the box would have shown.
    void unattendedOpenFailed(const QString &portName, const QString &device,
                              const QString &failure);

private:
    // False when the input ran dry or was thrown away.
    bool handleReceivedCharacters();
    void acknowledge(quint8 databyte);
    void abandonTransaction();
    void endDisplayCall();

    const ServerSettings &settings;
    Prompts &prompts;
    CommLog &commlog;
    SerialPort &port;
    DeviceNames deviceNames;

    QByteArray rxbuffer;
    quint8 timeoutcount = 0;
    bool receiving = false;
    bool openErrorOpen = false;
    bool unattended = false;
    bool unattendedFailureAnnounced = false;
};
