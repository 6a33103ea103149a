#include "server/server.h"

Server::Server(const QString &workdir, Prompts &prompts, QObject *parent)
    : QObject(parent), prompts(prompts), settings(workdir), texts(settings, prompts),
      commlog(settings, prompts), queues(settings), voiceList(settings, prompts),
      promBuilder(settings, voiceList, promImage, prompts) {
    Timer1.setInterval(200);
    connect(&Timer1, &QTimer::timeout, this, &Server::Timer1Timer);
    connect(&queues, &Queues::callTaken, &cycle, &CommCycle::bringCallForward);
}

void Server::start() {
    queues.reset();
    settings.load();
    texts.load();
    Timer1.start();
}

void Server::shutdown() {
    Timer1.stop();
    settings.save();
}

void Server::Timer1Timer() {
    commlog.trimOne();
    Q_EMIT statusTicked();
}

void Server::ComboBox1Change(int index) { settings.setComportindex(index); }
