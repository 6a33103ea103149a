// SPDX-License-Identifier: GPL-3.0-or-later
#include "estimateprobe.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>

// Requests each ticket's JSON status from the local web port. ask() returns at once and its reply
// updates shown or failed later, from the event loop; countWaiting() blocks in a nested loop, in
// which replies to earlier asks can land too.
EstimateProbe::EstimateProbe(quint16 webPort, QObject *parent)
    : QObject(parent), webPort(webPort) {}

void EstimateProbe::ask(int ticket) {
    QNetworkReply *reply = network.get(QNetworkRequest(
        QUrl(QStringLiteral("http://127.0.0.1:%1/ticket.json?n=%2").arg(webPort).arg(ticket))));
    connect(reply, &QNetworkReply::finished, this, [this, reply, ticket]() {
        reply->deleteLater();
        const QJsonObject status = QJsonDocument::fromJson(reply->readAll()).object();
        // A body that is no JSON object parses to an empty one, so it counts as failed and leaves
        // shown without an entry.
        if (reply->error() != QNetworkReply::NoError || status.isEmpty()) {
            ++failed;
            return;
        }
        shown.insert(ticket, {status.value(QStringLiteral("estimate")).toInt(-1),
                              status.value(QStringLiteral("ahead")).toInt(),
                              status.value(QStringLiteral("state")) == QStringLiteral("called")});
    });
}

int EstimateProbe::countWaiting(const QList<int> &tickets) {
    QEventLoop loop;
    int pending = int(tickets.size());
    int waiting = 0;
    for (const int ticket : tickets) {
        QNetworkReply *reply = network.get(QNetworkRequest(
            QUrl(QStringLiteral("http://127.0.0.1:%1/ticket.json?n=%2").arg(webPort).arg(ticket))));
        // With the loop as context, a reply after the timeout cannot touch these locals, captured
        // by reference.
        connect(reply, &QNetworkReply::finished, &loop, [&, reply]() {
            reply->deleteLater();
            const QJsonObject status = QJsonDocument::fromJson(reply->readAll()).object();
            if (status.value(QStringLiteral("state")) == QStringLiteral("waiting"))
                ++waiting;
            // Failed replies count down too, as not waiting.
            if (--pending == 0)
                loop.quit();
        });
    }
    // With no tickets nothing would quit the loop before the timeout.
    if (pending > 0) {
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return waiting;
}
