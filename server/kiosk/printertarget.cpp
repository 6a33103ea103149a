// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/kiosk/printertarget.h"

#include <QRegularExpression>
#include <QUrl>

std::optional<PrinterTarget> PrinterTarget::parse(const QString &text, QString &error) {
    const QString value = text.trimmed();
    const auto refuse = [&](const QString &why) {
        error = QStringLiteral("printer %1: \"%2\"").arg(why, text);
        return std::nullopt;
    };
    // The kind starts as Socket, so that branch sets just the host and port.
    PrinterTarget target;
    if (value.startsWith(QLatin1String("socket://"))) {
        const QUrl url(value, QUrl::StrictMode);
        // A missing port reads as -1, so this refuses it together with port 0; a lone slash after
        // the port is accepted.
        if (!url.isValid() || url.host().isEmpty() || url.port() <= 0 ||
            !(url.path().isEmpty() || url.path() == u"/") || url.hasQuery())
            return refuse(QStringLiteral("is not socket://HOST:PORT"));
        target.host = url.host();
        target.port = quint16(url.port());
        return target;
    }
    if (value.startsWith(QLatin1String("cups:"))) {
        // What CUPS itself allows in a queue name, less what could read as an option.
        static const QRegularExpression queueName(
            QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.@+-]*$"));
        target.kind = Kind::Cups;
        target.queue = value.mid(5);
        if (target.queue.size() > 127 || !queueName.match(target.queue).hasMatch())
            return refuse(QStringLiteral("is not cups:QUEUE with a plain queue name"));
        return target;
    }
    if (value.startsWith(u'/')) {
        target.kind = Kind::Device;
        target.path = value;
        return target;
    }
    return refuse(QStringLiteral("is none of socket://HOST:PORT, a device path or cups:QUEUE"));
}

QString PrinterTarget::text() const {
    switch (kind) {
    case Kind::Socket:
        return QStringLiteral("socket://%1:%2").arg(host).arg(port);
    case Kind::Device:
        return path;
    case Kind::Cups:
        return QStringLiteral("cups:") + queue;
    }
    // Reached only by a kind outside the enum.
    return {};
}
