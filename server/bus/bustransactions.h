// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/bus/busmessage.h"
#include "server/bus/devicenames.h"

#include <array>
#include <deque>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class CommLog;
class Prompts;
class SerialPort;
class ServerSettings;

// How long the line waits for what. Tests give short times; the program runs on the
// defaults.
struct BusTiming {
    // How long a reply is waited for before the line goes on without it: well above the
    // slowest unit that still works (1 s), well below the 20 s that count a time-out.
    int replyWindowMs = 1500;
    // Units that keep answering later than the window get a longer one, up to this.
    int replyWindowCapMs = 4000;
    // A given-up message's late bytes are over once the line was quiet this long...
    int quietLineMs = 50;
    // ...or at the latest after this, so that a babbling line holds nothing up.
    int drainLimitMs = 300;
    int replyTimeoutMs = 20000;
};

// The one door to the serial bus. Every sender (the cycle's polls and prints, the
// scheduler's calls, the voice download, the test page) submits a message of a named
// kind; the engine queues it, sends it when the line is free, reads the units' 10-byte
// "!CENTRAL" replies and acts on them by the kind of the message they answer. It owns
// every timer of the line and is the only code that writes to the port.
//
// A reply names neither its unit nor its message, so it can only be matched by order:
//
//   Idle           nothing on the line; the next waiting message goes out.
//   AwaitingReply  a message went out and its reply window runs.
//   Draining       the window passed without a reply: the message is given up, and what
//                  arrives until the line is quiet (or the drain limit) is its late reply.
//   Streaming      the voice download holds the line from its start's acknowledgement
//                  to its end; each block waits for the unit's acknowledgement.
//
// Bytes that arrive after a message was given up and before anything else was sent can
// only be its reply: a complete, valid one is acted on as that message's, and a unit
// that answers later than the window gets a longer one. Only what can't be attributed
// is thrown away. The 20 s reply time-out counts beside this from the first unanswered
// message: with an operator its fourth occurrence stops the communication; started
// unattended, it marks the units silent, only slow polls go out until one answers, and
// nothing that waits for the line is lost meanwhile.
class BusTransactions : public QObject {
    Q_OBJECT
public:
    enum class LineState { Idle, AwaitingReply, Draining, Streaming };

    BusTransactions(const ServerSettings &settings, Prompts &prompts, CommLog &commlog,
                    SerialPort &port, BusTiming timing = {}, QObject *parent = nullptr);

    static constexpr int frameLimit = 255;
    static constexpr int rxbufferLimit = 128;

    // The reply timer: 20 s.
    QTimer Timer2;

    LineState state() const { return lineState; }
    // The kind of the message sent last.
    MessageKind kind() const { return lastKind; }
    bool lineFree() const { return lineState == LineState::Idle; }
    // Messages of this kind waiting for the line.
    int waiting(MessageKind kind) const;
    // The reply window now: it grows for units that answer late.
    int replyWindowMs() const { return window; }
    // How long the printer took to answer the slowest of its last few messages (polls,
    // tickets, cuts): a printer message sent less than this before a call falls due
    // holds the call up. 0 before the printer has answered.
    qint64 printerReplyMs() const;

    // Queues a message; it goes out as soon as the line is free and its turn has come:
    // display calls first, then printer commands in the order they were submitted, the
    // download's start, and the poll last. A poll submitted while another waits is the
    // same question and is not queued twice. A frame over 255 bytes is refused here:
    // std::length_error. A write the system rejects ends the frame there:
    // std::runtime_error from the call that sent it, and no reply timer.
    void submit(BusMessage message);
    // While streaming: one block of the download, as it is; it is answered once the unit
    // has stored it.
    void sendBlock(const QByteArray &bytes);
    // The download is over (done, refused or cancelled): a start still waiting is dropped,
    // and if the download holds the line, the port closes and the line is free.
    void endStream();

    // The bytes received since the last '!', at most 128.
    const QByteArray &received() const { return rxbuffer; }
    // Reply time-outs since communication was last started; stays at 255.
    quint8 timeouts() const { return timeoutcount; }
    // Starting communication forgives the earlier time-outs.
    void resetTimeoutcount() { timeoutcount = 0; }
    // Started unattended, the units have not answered for a reply time-out: only slow
    // polls go to the line until one answers.
    bool unitsSilent() const { return silent; }

    // Makes sure the port of the selected entry is open; false (after an error box)
    // when it can't be. While one such box is open, further failures show none.
    // While `unattended` is set, no box waits for a click: the failure is announced by
    // unattendedOpenFailed, again only when it changes (another port, device or error),
    // and unattendedPortOpened says when the port opens after it.
    bool comportopen();
    // Set by a start without an operator (--start); an operator's command clears it.
    void setUnattended(bool on);
    // The reply time-out counts only while the operator is not on the download or test
    // page; that page switch holds it or lets it run again.
    void setReplyTimeoutCounting(bool on);
    // The port is closed (another port was chosen): nothing more can arrive for the
    // message on the line; waiting messages stay queued.
    void closePort();
    // Program end: stops the reply timer, throws away what waits in both directions and
    // closes the port.
    void shutdown();

    // True while the box of a failed opening is open.
    bool openErrorShowing() const { return openErrorOpen; }

public Q_SLOTS:
    // Something a waiting message waits for may have changed: the next one goes out if
    // the line is free.
    void sendWaiting();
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
    // A given-up message's late bytes are over: quiet, or the drain limit reached.
    void onLineQuiet();
    void onDrainLimit();

Q_SIGNALS:
    // The voice download start was acknowledged: the stream holds the line; send the
    // header page.
    void promHeaderDue();
    // A download block was acknowledged: send the next page.
    void promPageDue();
    // A download transaction was refused or timed out: end the download.
    void promSendingEnds();
    // A printer poll was acknowledged with this data byte.
    void keyReported(quint8 databyte);
    // A printer command was acknowledged with this status byte.
    void printerStatusAcknowledged(quint8 databyte);
    // With an operator: the fourth time-out since communication started, and every later
    // one: stop the communication cycle and the TCP listener.
    void timeoutLimitReached();
    // Unattended: the units stopped answering, or answer again after `silentMs`.
    void unitsFellSilent();
    void unitsAnswerAgain(qint64 silentMs);
    // The units answered `lateMs` after the message went out: the window is now
    // `windowMs`.
    void replyWindowLengthened(int lateMs, int windowMs);
    // Bytes kept arriving for the whole drain limit after a given-up message. Said once
    // until a valid reply is read again.
    void lineBabbling();
    // An unattended start could not open `portName` (the device it means: `device`);
    // `failure` is the text the box would have shown.
    // `code` is the port's error code (0 when no port is selected).
    void unattendedOpenFailed(const QString &portName, const QString &device,
                              const QString &failure, int code);
    // The port opened after a failure was announced.
    void unattendedPortOpened();

private:
    // The next message whose turn it is and that may go, or end().
    std::deque<BusMessage>::iterator nextDue();
    void send(BusMessage message);
    void sendstring(const QByteArray &frame);
    void writeBytes(const QByteArray &bytes);
    // False when the input ran dry or was thrown away.
    bool handleReceivedCharacters();
    void onReply(bool acknowledged, quint8 databyte);
    void acknowledge(MessageKind kind, quint8 databyte);
    void abandon(MessageKind kind);
    void noteLateReply();
    void noteAnswer();
    // Every way the line becomes free goes here; the next message then goes out.
    void enterIdle();
    void stopLineTimers();
    void closeLine();

    const ServerSettings &settings;
    Prompts &prompts;
    CommLog &commlog;
    SerialPort &port;
    DeviceNames deviceNames;
    const BusTiming times;

    std::deque<BusMessage> queue;
    LineState lineState = LineState::Idle;
    MessageKind lastKind = MessageKind::None;
    // The message given up last, while nothing else was sent since; else None.
    MessageKind givenUp = MessageKind::None;
    QTimer replyWindow;
    QTimer quietLine;
    QTimer drainLimit;
    int window;
    QElapsedTimer sentAt;
    static constexpr int keptPrinterReplies = 8;
    std::array<qint64, keptPrinterReplies> printerReplies{};
    // Where the next one is kept, over the oldest.
    size_t nextPrinterReply = 0;
    // Once, when the window ends long after it should have (the program was held up),
    // a reply that arrived meanwhile is read before the message is given up.
    bool windowExtended = false;

    QByteArray rxbuffer;
    quint8 timeoutcount = 0;
    bool receiving = false;
    bool sending = false;
    bool openErrorOpen = false;
    bool unattended = false;
    // The failure last announced (port, device and error), empty when none is.
    QString announcedFailure;
    bool silent = false;
    // Runs from the first message of an unanswered stretch.
    QElapsedTimer unansweredSince;
    bool babbleReported = false;
};
