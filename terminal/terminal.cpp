// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminal.h"

#include "common/codepage.h"
#include "common/consoletext.h"
#include "common/decimalfield.h"
#include "common/prompts.h"
#include "common/terminalprotocol.h"

// Joins the parts through signals and decides what happens to the status timer, the red panel and
// the next attempt when the connection comes or goes. The timer starts with start or an
// established connection, and each tick sends a status request; the replies go to the link watch
// and then to the call panel. A lost connection or socket error stops the timer, resets both and
// asks reconnectLater for another attempt. The clerk's disconnecting sets stayDisconnected, which
// blocks those attempts until the clerk connects again.
Terminal::Terminal(const QString &workdir, Prompts &prompts, QObject *parent)
    : QObject(parent), prompts(prompts), settings(workdir),
      connection(settings, log, counters, prompts),
      callPanel(
          errorPanel, prompts, link,
          [this](const QByteArray &message) { connection.send(message); },
          [this] { return int(settings.ipconfigrec.clerkindex()); }),
      setup(settings, connection, counters, errorPanel, Timer1, prompts) {
    Timer1.setInterval(statusInterval);
    connect(&Timer1, &QTimer::timeout, this, &Terminal::Timer1Timer);
    connect(&connection, &ServerConnection::established, &Timer1, qOverload<>(&QTimer::start));
    connect(&connection, &ServerConnection::established, &reconnection, &Reconnection::connected);
    // Goes to the connection's own method, not the Terminal's of the same name, so an automatic
    // attempt leaves stayDisconnected alone.
    connect(&reconnection, &Reconnection::attemptDue, &connection,
            &ServerConnection::Csatalkozs1Click);
    connect(&connection, &ServerConnection::ended, this, &Terminal::onConnectionEnded);
    connect(&connection, &ServerConnection::failed, this, &Terminal::onSocketFailed);
    connect(&connection, &ServerConnection::established, &link, &LinkWatch::opened);
    // The link counts the reply before the call panel looks at the counts.
    connect(&connection, &ServerConnection::statusReplyReceived, this,
            [this](const QByteArray &chunk) {
                link.replyReceived();
                callPanel.onStatusReply(chunk);
            });
    connect(&setup, &SetupMode::saved, this, &Terminal::onSettingsSaved);
    connect(&link, &LinkWatch::fellSilent, &callPanel, &CallPanel::takeBackUnansweredTake);
}

void Terminal::start() {
    Timer1.start();
    errorPanel.setFlags({});
    connection.msgcount = 0;
    if (const std::optional<QString> failure = settings.load()) {
        if (examplesMissing) {
            QString line = *failure;
            // The failure has the path on a second line; joined, "File not found." and the path
            // become one log line, "File not found.: path".
            line.replace(QLatin1Char('\n'), QStringLiteral(": "));
            log.add(line);
            ConsoleStream(stderr) << line << '\n';
        } else
            prompts.error(*failure);
        return;
    }
    setup.fillFromSettings();
    errorPanel.moveTo(ErrorPanel::startedPosition);
    callPanel.setDisplays(noTicketText);
    counters.clear();
    connection.nameindex = 0;
    connection.open();
}

void Terminal::shutdown() {
    Szetkapcsols1Click();
}

void Terminal::Csatalkozs1Click() {
    stayDisconnected = false;
    connection.Csatalkozs1Click();
}

void Terminal::Szetkapcsols1Click() {
    // Set before closing, because the end of an established connection leads to reconnectLater,
    // which must already see it.
    stayDisconnected = true;
    reconnection.stop();
    connection.close();
}

void Terminal::Timer1Timer() {
    if (connection.isConnected()) {
        // Requests count only while connected, so time spent without a connection is not taken for
        // silence.
        link.requestSent();
        if (link.isSilent())
            showSilence();
    }
    connection.send(buildStatusRequest(settings.ipconfigrec.clerkindex()));
    setCaption(connection.isConnected() ? counters.selectedText() : productCaption);
}

void Terminal::Panel1Click() {
    errorPanel.hide();
    Timer1.start();
}

void Terminal::onSettingsSaved() {
    reconnection.connected();
    reconnectLater();
}

void Terminal::showSilence() {
    // Runs on each tick while the silence lasts, so a panel the clerk clicks away returns about a
    // second later.
    errorPanel.setFlags(toCodepage(silentText));
    errorPanel.show(silentCaption);
}

void Terminal::onConnectionEnded() {
    link.closed();
    callPanel.connectionEnded();
    Timer1.stop();
    // Emptied first, so the second line stays blank when reconnectLater schedules nothing;
    // otherwise reconnectLater fills it.
    errorPanel.setFlags({});
    errorPanel.show(ErrorPanel::disconnectCaption);
    reconnectLater();
}

void Terminal::onSocketFailed() {
    link.closed();
    callPanel.connectionEnded();
    Timer1.stop();
    errorPanel.show(ErrorPanel::socketErrorCaption);
    reconnectLater();
}

void Terminal::reconnectLater() {
    // The end of a connection, a socket error and a save all pass through here, so this one check
    // covers them.
    if (stayDisconnected || settings.ipconfigrec.serverhost().isEmpty())
        return;
    reconnection.schedule();
    errorPanel.setFlags(toCodepage(reconnectingText));
}

void Terminal::setCaption(const QString &caption) {
    // The timer sets the caption every second; an unchanged one must not make the window set its
    // title again.
    if (caption == windowCaption)
        return;
    windowCaption = caption;
    emit captionChanged();
}
