// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The phone page of the real server as a phone reads it: the server's folder told to
// serve the web pages on a loopback port of its own, and a ticket's /ticket.json asked
// over it, with the identity the page follows once it knows it.
#include "systemrun.h"

#include <memory>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrlQuery>

class PhonePageReader {
public:
    // Writes the folder's web.ini for a free loopback port; false when none was found or
    // the file could not be written.
    bool serveFrom(const QString &folder) {
        port = systemrun::freeLoopbackPort();
        QFile web(QDir(folder).filePath("web.ini"));
        return port != 0 && web.open(QIODevice::WriteOnly) &&
               web.write("[web]\r\nport=" + QByteArray::number(port) +
                         "\r\naddress=127.0.0.1\r\n") > 0;
    }

    // The ticket's state as the page gets it, asked for `identity` when it is not empty;
    // an empty object when the server gave no answer within 5 s.
    QJsonObject ticket(int number, const QString &identity = {}) {
        QUrl address(QStringLiteral("http://127.0.0.1:%1/ticket.json").arg(port));
        QUrlQuery query{{QStringLiteral("n"), QString::number(number)}};
        if (!identity.isEmpty())
            query.addQueryItem(QStringLiteral("id"), identity);
        address.setQuery(query);
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(address)));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!finished.wait(5000) || reply->error() != QNetworkReply::NoError)
            return {};
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    // The state alone: "waiting", "called", "expired", "unknown", or empty without an
    // answer.
    QString state(int number, const QString &identity = {}) {
        return ticket(number, identity)[QStringLiteral("state")].toString();
    }

private:
    QNetworkAccessManager network;
    quint16 port = 0;
};
