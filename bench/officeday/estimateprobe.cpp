// SPDX-License-Identifier: GPL-3.0-or-later
#include "estimateprobe.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

EstimateProbe::EstimateProbe(quint16 webPort, QObject *parent)
    : QObject(parent), webPort(webPort) {}

void EstimateProbe::ask(int ticket) {
    QNetworkReply *reply = network.get(QNetworkRequest(
        QUrl(QStringLiteral("http://127.0.0.1:%1/ticket.json?n=%2").arg(webPort).arg(ticket))));
    connect(reply, &QNetworkReply::finished, this, [this, reply, ticket]() {
        reply->deleteLater();
        const QJsonObject status = QJsonDocument::fromJson(reply->readAll()).object();
        if (reply->error() != QNetworkReply::NoError || status.isEmpty()) {
            ++failed;
            return;
        }
        shown.insert(ticket, {status.value(QStringLiteral("estimate")).toInt(-1),
                              status.value(QStringLiteral("ahead")).toInt(),
                              status.value(QStringLiteral("state")) == QStringLiteral("called")});
    });
}
