// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/bus/bustransactions.h"
#include "server/bus/commcycle.h"
#include "server/core/commlog.h"
#include "server/core/counterservices.h"
#include "server/core/queues.h"
#include "server/core/scheduler.h"
#include "server/core/serversettings.h"
#include "server/core/texttables.h"
#include "server/history/tickethistory.h"
#include "server/terminals/terminalservice.h"
#include "server/voice/promdownload.h"
#include "server/voice/promimage.h"
#include "server/voice/promimagebuilder.h"
#include "server/voice/voicesamplelist.h"

#include <memory>
#include <QHash>
#include <QObject>
#include <QTimer>

class CentralShipper;
class KioskPresses;
struct KioskSettings;
class Prompts;
class SerialPort;

// The server's root: creates the modules, wires them and runs start-up and shutdown.
// The main window shows what it holds; tests build it with fakes.
class Server : public QObject {
    Q_OBJECT
public:
    // `port` is the serial line of the bus: the real one in the program, a fake in tests,
    // which may also give the bus shorter times.
    Server(const QString &workdir, Prompts &prompts, SerialPort &port, BusTiming busTiming = {},
           QObject *parent = nullptr);
    ~Server() override;

    Prompts &prompts;
    ServerSettings settings;
    TextTables texts;
    CounterServices counters;
    CommLog commlog;
    Queues queues;
    BusTransactions bus;
    VoiceSampleList voiceList;
    PromImage promImage;
    PromImageBuilder promBuilder;
    PromDownload promDownload;
    Scheduler scheduler;
    TerminalService terminals;
    CommCycle cycle;
    TicketHistory history;
    // Ships the history to the city's database when central.ini says where; else none.
    std::unique_ptr<CentralShipper> shipper;
    // Issues the kiosks' tickets when web.ini names a kiosk; else none.
    std::unique_ptr<KioskPresses> kiosk;

    // A first start that could not copy the examples has said so in one notice: the text
    // files it lacks get no box of their own.
    bool examplesMissing = false;
    // Started with --start, maybe with nobody at the window: a text file that can't be
    // read is said in the log and a notice instead of a box, so the clerks are served.
    bool unattended = false;

    // The status timer: 200 ms from start-up to shutdown.
    QTimer Timer1;

    // Reads the settings and the text files, opens the ticket history (restoring today's
    // queues, unless `newDay` starts a new office day), starts shipping it to the city's
    // database when central.ini asks for it and starts the status timer.
    void start(bool newDay = false);
    // The operator's "Új nap kezdése": after a confirmation, empties every queue and
    // call and starts the numbering at 1; later starts today restore only what follows.
    void startNewDay();
    // Stops the timers and the communication, closes the TCP listener, writes the
    // settings and notes the orderly stop in the history.
    void shutdown();
    // "Kommunikáció inddítása": opens the TCP listener unless it is open (one that can't
    // be opened ends the command after its error box), reloads the terminals' liveness and
    // starts the cycle. `withoutOperator` (--start, nobody at the window): a serial port
    // that can't be opened or units that don't answer get no box but a line in the log,
    // on the standard error and a notice, and the line is tried again until the units
    // answer; a clerks' TCP port that can't be opened gets a notice too, and the units are
    // polled while it is tried again. The operator's own command brings the boxes back.
    void startCommunication(bool withoutOperator);
    // "Kommunikáció leállítása": halts the cycle and closes the TCP listener.
    void stopCommunication();
    // Takes the presses of the kiosks `settings` names, printing on their receipt printer
    // if it names one; the ticket's QR code leads to `phonePage` (none when empty).
    KioskPresses &startKiosk(const KioskSettings &settings, const QString &phonePage);

    // What a notice that follows the truth is about: one notice at a time each.
    enum class NoticeTopic { SerialPort, Listener, Units };
    // The notice about `topic` now says `text` (said as sayAndNotice says it), and the one
    // it replaces goes; an empty text only takes the old one away.
    void setTopicNotice(NoticeTopic topic, const QString &text);

public Q_SLOTS:
    void Timer1Timer();
    // The operator chose another serial port (-1: none); the next transaction opens it.
    void ComboBox1Change(int index);
    // The notebook is about to show page `index`: the voice download and test pages
    // stop the reply timer; the settings page runs it while communication is started.
    void TabbedNotebook1Change(int index);

    // A line for the communication log that an unattended server shows on its standard
    // error too, and a notice in the window.
    void sayAndNotice(const QString &line);

private:
    // A line for the communication log that an unattended server shows on its standard
    // error too.
    void say(const QString &line);
    void startShipping();
    QHash<NoticeTopic, QString> topicNotices;
    // What the bus has to tell an operator goes to the log and a notice.
    void connectBusNotices();
    // Returns what the ticket's print waits for (TicketHistory::recordIssued).
    quint64 recordIssued(quint8 button, quint32 queued, bool sent);

private Q_SLOTS:
    void recordCallCommand(TerminalRequest::Kind kind, quint16 ticket, quint8 counter);
    // A voice download stops the communication cycle and the status timer.
    void holdTimersForDownload();
    // When it ends or can't start, the status timer runs again; the cycle waits for the
    // operator.
    void resumeStatusTimer();

Q_SIGNALS:
    // Every status tick, for the window's clock and status labels.
    void statusTicked();
    // A call went to the display units: what they show now.
    void displayCallSent(quint16 ticket, quint8 counter);
    // The operator started a new office day: the queues and calls are empty.
    void newDayStarted();
    // Something the operator should read and act on, shown until dismissed (not modal).
    void noticeRaised(const QString &text);
    // A notice raised before no longer holds.
    void noticeWithdrawn(const QString &text);
};
