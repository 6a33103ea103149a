#include "server/server.h"

Server::Server(const QString &workdir, Prompts &prompts, SerialPort &port, QObject *parent)
    : QObject(parent), prompts(prompts), settings(workdir), texts(settings, prompts),
      commlog(settings, prompts), queues(settings), bus(settings, prompts, commlog, port),
      voiceList(settings, prompts), promBuilder(settings, voiceList, promImage, prompts),
      promDownload(settings, bus, promImage, prompts), scheduler(settings, queues, bus),
      terminals(settings, prompts, commlog, queues, texts, cycle),
      cycle(settings, texts, queues, bus, scheduler, terminals) {
    Timer1.setInterval(200);
    connect(&Timer1, &QTimer::timeout, this, &Server::Timer1Timer);
    connect(&queues, &Queues::callTaken, &cycle, &CommCycle::bringCallForward);
    connect(&bus, &BusTransactions::keyReported, &cycle, &CommCycle::getkey);
    connect(&bus, &BusTransactions::timeoutLimitReached, &cycle, &CommCycle::haltOnTimeouts);
    connect(&bus, &BusTransactions::promHeaderDue, &promDownload, &PromDownload::sendpromheader);
    connect(&bus, &BusTransactions::promPageDue, &promDownload, &PromDownload::sendprompage);
    connect(&bus, &BusTransactions::promSendingEnds, &promDownload,
            &PromDownload::closepromsending);
    connect(&promDownload, &PromDownload::starting, this, &Server::holdTimersForDownload);
    connect(&promDownload, &PromDownload::ended, this, &Server::resumeStatusTimer);
}

void Server::start() {
    queues.reset();
    settings.load();
    texts.load();
    Timer1.start();
}

void Server::shutdown() {
    Timer1.stop();
    cycle.Timer3.stop();
    terminals.closeListener();
    bus.shutdown();
    settings.save();
}

void Server::Timer1Timer() {
    commlog.trimOne();
    terminals.statusTick();
    cycle.setStartItemEnabled(!terminals.listening());
    Q_EMIT statusTicked();
}

void Server::holdTimersForDownload() {
    cycle.Timer3.stop();
    Timer1.stop();
}

void Server::resumeStatusTimer() {
    Timer1.start();
}

void Server::ComboBox1Change(int index) {
    bus.closePort();
    settings.setComportindex(index);
}

void Server::TabbedNotebook1Change(int index) {
    if (index == 0 && cycle.commactive == 1) {
        if (!bus.Timer2.isActive())
            bus.Timer2.start();
    } else {
        bus.Timer2.stop();
    }
}
