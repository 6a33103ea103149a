// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/server.h"

#include "common/codepage.h"
#include "common/consoletext.h"
#include "common/prompts.h"
#include "server/bus/openfailureadvice.h"
#include "server/central/centralshipper.h"
#include "server/core/officeclock.h"
#include "server/kiosk/kioskpresses.h"
#include "server/kiosk/kiosksettings.h"
#include "server/terminals/listenfailureadvice.h"

namespace {
// How long an orderly stop waits for the shipping to end.
constexpr int shipperStopMs = 2000;
// Shared by start and startNewDay, so a new day reads the same in the log however it began.
const QString newDayLine =
    QStringLiteral("Új nap kezdődött: a sorok üresek, a következő sorszám 1");
} // namespace

// Builds the parts and ties them together; they reach each other through the signals and hooks set
// here. The status function given to the terminals looks at cycle and kiosk at each call, so a
// kiosk started later is included, and it must not be called before cycle exists.
Server::Server(const QString &workdir, Prompts &prompts, SerialPort &port, BusTiming busTiming,
               QObject *parent)
    : QObject(parent), prompts(prompts), settings(workdir), texts(settings, prompts),
      counters(settings, prompts), commlog(settings, prompts), queues(settings),
      bus(settings, prompts, commlog, port, busTiming), voiceList(settings, prompts),
      promBuilder(settings, voiceList, promImage, prompts),
      promDownload(settings, bus, promImage, prompts), scheduler(queues),
      // The terminals see a fault of the kiosk's receipt printer as one of the printer unit.
      terminals(settings, prompts, commlog, queues, texts,
                [this] { return quint8(cycle.prnstatus | (kiosk ? kiosk->printerStatus() : 0)); }),
      cycle(settings, texts, queues, bus, scheduler), history(workdir, commlog) {
    cycle.clock = officeClock();
    history.clock = cycle.clock;
    // Asks cycle.clock at each call, so the queues follow a clock that is replaced later.
    queues.clockMs = [this] {
        return cycle.clock().toMSecsSinceEpoch();
    };
    connect(&counters, &CounterServices::routingChanged, this,
            [this](const CounterRouting &routing) { queues.setRouting(routing); });
    history.bootTime = bootClock();
    Timer1.setInterval(200);
    connect(&Timer1, &QTimer::timeout, this, &Server::Timer1Timer);
    connect(&queues, &Queues::callTaken, &cycle, &CommCycle::bringCallForward);
    connect(&bus, &BusTransactions::keyReported, &cycle, &CommCycle::getkey);
    // Polling and the terminals' port end together when the bus gives up on the units.
    connect(&bus, &BusTransactions::timeoutLimitReached, this, [this] {
        cycle.haltOnTimeouts();
        terminals.closeListener();
    });
    connectBusNotices();
    // The bus decides when the header, a page or the end is due, and the download supplies it; the
    // server only connects the two.
    connect(&bus, &BusTransactions::promHeaderDue, &promDownload, &PromDownload::sendpromheader);
    connect(&bus, &BusTransactions::promPageDue, &promDownload, &PromDownload::sendprompage);
    connect(&bus, &BusTransactions::promSendingEnds, &promDownload,
            &PromDownload::closepromsending);
    connect(&promDownload, &PromDownload::starting, this, &Server::holdTimersForDownload);
    connect(&promDownload, &PromDownload::ended, this, &Server::resumeStatusTimer);
    // The cycle gets the history through three functions. The number returned here is the one
    // issuedWritten is asked about later, by the kiosk's presses too, and 0 means that nothing was
    // recorded.
    cycle.recordIssued = [this](quint8 button, quint32 queued, bool sent) {
        return recordIssued(button, queued, sent);
    };
    cycle.issuedWritten = [this](quint64 sequence) {
        return history.issuedWritten(sequence);
    };
    cycle.printedUnwritten = [this](quint16 ticket) {
        history.printedUnwritten(ticket);
    };
    // A print waiting for its issued event may go once the writer has committed it.
    connect(&history, &TicketHistory::eventsWritten, &bus, &BusTransactions::sendWaiting);
    // The signal carries just the ticket and counter, so the remaining count and the counter's
    // source are read from the call's entry in the queues.
    connect(&queues, &Queues::callTaken, this, [this](quint16 ticket, quint8 counter) {
        const Queues::CallEntry call = queues.callEntry(ticket);
        history.recordTaken(ticket, counter, call.remaining, call.takenFrom);
    });
    connect(&terminals, &TerminalService::callCommanded, this, &Server::recordCallCommand);
    // A call by number or a repeat goes out about 2 s later, as a take's does.
    connect(&terminals, &TerminalService::callCommanded, &cycle,
            [this](TerminalRequest::Kind kind) {
                if (kind == TerminalRequest::Kind::CallNumber ||
                    kind == TerminalRequest::Kind::RepeatCall)
                    cycle.bringCallForward();
            });
    connect(
        &bus, &BusTransactions::unattendedOpenFailed, this,
        [this](const QString &portName, const QString &device, const QString &failure, int code) {
            // The advice stands under the serial port's topic, so a retry that fails with the same
            // text adds nothing, and the port's opening can take it back.
            setTopicNotice(NoticeTopic::SerialPort,
                           openFailureAdvice(portName, device, failure,
                                             openFailureKind(portName, code, device),
                                             settings.filePath(QStringLiteral("comports.txt"))));
        });
    connect(&bus, &BusTransactions::unattendedPortOpened, this, [this] {
        setTopicNotice(NoticeTopic::SerialPort, {});
        say(QStringLiteral("A kijelzők soros portja megnyílt."));
    });
    connect(&terminals, &TerminalService::unattendedListenFailed, this,
            [this](quint16 port, const QString &error) {
                setTopicNotice(NoticeTopic::Listener, listenFailureAdvice(port, error));
            });
    // The notice goes either way; the message that terminals can connect is said only if the port
    // really opened.
    connect(&terminals, &TerminalService::unattendedListenFailureEnded, this, [this](bool opened) {
        setTopicNotice(NoticeTopic::Listener, {});
        if (opened)
            say(QStringLiteral("A terminálok TCP portja (%1) megnyílt, a terminálok már "
                               "kapcsolódhatnak.")
                    .arg(settings.tcpport()));
    });
    connect(&history, &TicketHistory::notice, this, &Server::noticeRaised);
    // The history hears of each announcement with its sent flag, while the display signal goes out
    // only for a call that was sent.
    scheduler.announced = [this](quint16 ticket, quint8 counter, bool sent, quint8 remaining) {
        history.recordAnnounced(ticket, counter, sent, remaining);
        if (sent)
            Q_EMIT displayCallSent(ticket, counter);
    };
}

Server::~Server() = default;

void Server::connectBusNotices() {
    // The units' silence is one notice that stays while they are silent and goes when
    // they answer again.
    connect(&bus, &BusTransactions::unitsFellSilent, this, [this] {
        // The retry time in the text is worked out from the cycle's own constants, so it stays
        // right when they change.
        setTopicNotice(NoticeTopic::Units,
                       QStringLiteral("A kijelzők és a jegykiadó nem válaszolnak a buszon "
                                      "(RS485-időtúllépés). Az ügyintézői terminálokat a "
                                      "központ közben is kiszolgálja, a hívások és a jegyek "
                                      "várnak; a vonalat %1 másodpercenként újra megpróbálja, "
                                      "és amint egy egység válaszol, minden folytatódik.")
                           .arg(CommCycle::silentRetryTicks * CommCycle::tickMs / 1000));
    });
    connect(&bus, &BusTransactions::unitsAnswerAgain, this, [this](qint64 silentMs) {
        setTopicNotice(NoticeTopic::Units, {});
        // Whole seconds, rounded down: 12900 ms is said as 12.
        say(QStringLiteral("Az egységek %1 másodpercnyi csend után újra válaszolnak a buszon: a "
                           "lekérdezés, a jegynyomtatás és a hívások folytatódnak.")
                .arg(silentMs / 1000));
    });
    connect(&bus, &BusTransactions::replyWindowLengthened, this, [this](int lateMs, int windowMs) {
        // An event and not a lasting state, so it has no topic and nothing here withdraws it.
        sayAndNotice(QStringLiteral("Az egységek %1 ms-mal egy üzenet után válaszolnak, később a "
                                    "válaszra várás idejénél: a várakozás mostantól %2 ms.")
                         .arg(lateMs)
                         .arg(windowMs));
    });
    connect(&bus, &BusTransactions::lineBabbling, this, [this] {
        sayAndNotice(QStringLiteral(
            "A buszon folyamatosan érkeznek bájtok, amelyek egyetlen üzenetre sem válaszok (egy "
            "egység magától ad, vagy a vonal nincs lezárva): a központ eldobja őket, a "
            "lekérdezés, a jegynyomtatás és a hívások folytatódnak."));
    });
}

// Brings up a run in a fixed order: empty queues, settings, texts, counters, the day's history,
// shipping, and last the status timer, so that no tick meets half-loaded parts.
void Server::start(bool newDay) {
    queues.reset();
    if (const QString note = settings.load(); !note.isEmpty())
        say(note);
    QStringList unshown;
    // Failures are collected in the list if the examples are missing or nobody attends. With the
    // examples missing they are collected but not said.
    texts.load(examplesMissing || unattended ? &unshown : nullptr);
    if (!examplesMissing)
        for (const QString &text : unshown)
            sayAndNotice(text);
    // Bad lines of pultok.txt are said whatever the examples did.
    QStringList badRoutes;
    counters.load(unattended ? &badRoutes : nullptr);
    for (const QString &text : badRoutes)
        sayAndNotice(text);
    // The queues and the scheduler are restored from the same record, so that they agree on the
    // calls. It must follow the reset above, which would otherwise empty them again.
    if (const std::optional<DayQueues> restored = history.beginRun(newDay)) {
        queues.restore(*restored);
        scheduler.restore(*restored);
        // Said after the restore, as the next number is read from the restored queues.
        say(QStringLiteral("A mai sorok visszaálltak a jegytörténetből %1 leállás után: %2 vár, "
                           "%3 hívás függőben, a következő sorszám %4")
                .arg(history.lastStopOrderly() ? QStringLiteral("rendes")
                                               : QStringLiteral("váratlan"))
                .arg(restored->waitingCount())
                .arg(restored->calls.size())
                .arg(queues.ticketcounter()));
    } else if (newDay) {
        say(newDayLine);
    }
    startShipping();
    Timer1.start();
}

// A configuration error is said but does not stop the start. Without a central nothing is shipped,
// and a shipper from an earlier start is kept, so there is never a second one.
void Server::startShipping() {
    QString error;
    const std::optional<CentralConfig> central = CentralConfig::read(settings.workdir(), error);
    if (!error.isEmpty())
        say(error);
    if (!central || shipper)
        return;
    shipper = std::make_unique<CentralShipper>(history.path(), *central);
    // Connected before the shipper starts, so that its first message is not lost.
    connect(shipper.get(), &CentralShipper::said, this, &Server::say);
    // Direct: wake runs at once on the thread that emits the signal, whichever thread the shipper
    // belongs to, so it must stay fit to be called from there.
    connect(&history, &TicketHistory::eventsWritten, shipper.get(), &CentralShipper::wake,
            Qt::DirectConnection);
    shipper->start();
}

// Cancelling leaves everything as it was. Otherwise the queues, the scheduler's position and the
// history change together, since start rebuilds the first two from the history.
void Server::startNewDay() {
    if (!prompts.warningYesCancel(
            QStringLiteral("Új nap kezdése: minden várakozó sorszám és hívás törlődik, a "
                           "sorszámozás 1-től indul. Folytatja?")))
        return;
    queues.reset();
    scheduler.callpos = 0;
    history.startNewDay();
    say(newDayLine);
    Q_EMIT newDayStarted();
}

void Server::say(const QString &line) {
    // The log takes the line in the codepage's bytes, the console takes the text itself.
    commlog.append(toCodepage(line));
    ConsoleStream(stderr) << line << '\n';
}

void Server::sayAndNotice(const QString &line) {
    say(line);
    Q_EMIT noticeRaised(line);
}

// Keeps at most one notice for a topic. The same text again does nothing, so a retry that keeps
// failing alike is said once. A different text withdraws the old notice before raising the new
// one, and an empty text only withdraws. For example A, A, B, empty gives: raise A, nothing,
// withdraw A and raise B, withdraw B.
void Server::setTopicNotice(NoticeTopic topic, const QString &text) {
    const QString shown = topicNotices.value(topic);
    if (shown == text)
        return;
    // The notice is withdrawn by its own text, which is why the shown text is kept for each topic.
    if (!shown.isEmpty())
        Q_EMIT noticeWithdrawn(shown);
    if (text.isEmpty()) {
        topicNotices.remove(topic);
        return;
    }
    topicNotices.insert(topic, text);
    sayAndNotice(text);
}

void Server::startCommunication(bool withoutOperator) {
    // Both are told before the listener is tried, because the mode decides how its failure is
    // handled.
    bus.setUnattended(withoutOperator);
    terminals.setUnattended(withoutOperator);
    // A listener that can't open ends the command after its error box, as an error of
    // the handler does: nothing runs that no terminal could reach. Unattended, it is tried
    // again while the units are polled.
    if (!terminals.listening() && !terminals.startserver())
        return;
    terminals.liveness.reload();
    cycle.Communikciinddtsa1Click();
}

// Without a printer in the settings KioskPresses gets a null one and answers without printing. A
// second call destroys the earlier kiosk, so the returned reference holds until then or until the
// server ends.
KioskPresses &Server::startKiosk(const KioskSettings &kioskSettings, const QString &phonePage) {
    std::unique_ptr<ReceiptPrinter> printer;
    if (kioskSettings.printer)
        printer = std::make_unique<ReceiptPrinter>(*kioskSettings.printer);
    kiosk = std::make_unique<KioskPresses>(cycle, history, settings, texts, std::move(printer),
                                           phonePage);
    // The kiosk's printer messages go to the log and the console, and raise no notice.
    connect(kiosk.get(), &KioskPresses::said, this, &Server::say);
    return *kiosk;
}

void Server::stopCommunication() {
    cycle.Kommunikcilelltsa1Click();
    terminals.closeListener();
}

// The timers stop first, so that no tick works on parts being closed. The history ends its run
// before the shipper is stopped, so events written at the end can still wake it.
void Server::shutdown() {
    Timer1.stop();
    cycle.Timer3.stop();
    terminals.closeListener();
    bus.shutdown();
    settings.save();
    history.endRun();
    // What was not shipped yet goes at the next start. A link that hangs does not hold
    // up the stop: the thread is then left to the program's end.
    if (shipper) {
        // If the thread has not ended in 2000 ms, ownership is given up, because the shipper's
        // destructor must not run while its thread is still at work.
        if (!shipper->stop(shipperStopMs))
            (void)shipper.release();
    }
}

// Splits the packed value as a kiosk press does: 0x00020064 is ticket 100 with 2 ahead. The 0 for
// a refused ticket is what KioskPresses takes as nothing to wait for.
quint64 Server::recordIssued(quint8 button, quint32 queued, bool sent) {
    const quint16 ticket = quint16(queued & 0xFFFF);
    // A full queue refuses the ticket: no number is given, nothing to record.
    if (ticket == Queues::noTicket)
        return 0;
    return history.recordIssued(ticket, button, quint16(queued >> 16), sent);
}

// Writes a clerk's command to the history, with the call's state read from the queues at the time
// of the signal. A command of another kind leaves no record here.
void Server::recordCallCommand(TerminalRequest::Kind kind, quint16 ticket, quint8 counter) {
    const Queues::CallEntry call = queues.callEntry(ticket);
    switch (kind) {
    case TerminalRequest::Kind::CallNumber:
        history.recordCalled(ticket, counter, call.remaining, call.takenFrom);
        break;
    case TerminalRequest::Kind::RepeatCall:
        history.recordRepeated(ticket, counter, call.remaining);
        break;
    case TerminalRequest::Kind::DeleteCall:
        history.recordDeleted(ticket, counter);
        break;
    case TerminalRequest::Kind::Transfer:
        // A transfer is recorded with the queue the ticket stands in now, so the queues must have
        // moved it before the signal.
        history.recordTransferred(ticket, counter, queues.queueOf(ticket));
        break;
    default:
        break;
    }
}

// Runs every 200 ms. The log is trimmed a step at a time, the settings are stored only if they
// changed, and the start item is enabled while the terminals' port is closed.
void Server::Timer1Timer() {
    commlog.trimOne();
    settings.storeIfChanged();
    terminals.statusTick();
    cycle.setStartItemEnabled(!terminals.listening());
    Q_EMIT statusTicked();
}

// Both timers stop for a download, so that neither polling nor status work runs beside it.
void Server::holdTimersForDownload() {
    cycle.Timer3.stop();
    Timer1.stop();
}

// Restarts the status timer alone; the cycle's Timer3 stays stopped.
void Server::resumeStatusTimer() {
    Timer1.start();
}

void Server::ComboBox1Change(int index) {
    // An operator at the window sees a port that can't be opened in a box again.
    bus.setUnattended(false);
    // The open port belongs to the old choice, so it is closed before the new index is stored.
    bus.closePort();
    settings.setComportindex(index);
}

void Server::TabbedNotebook1Change(int index) {
    // Missed replies count only on the first tab and while communication is active; either
    // condition alone is not enough.
    bus.setReplyTimeoutCounting(index == 0 && cycle.commactive == 1);
}
