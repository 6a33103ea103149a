// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/websettings.h"

#include "common/settingsvalue.h"

#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace {
// Longer addresses make denser QR codes, which a phone no longer reads from across the
// waiting room; an office's address is far shorter.
constexpr qsizetype ticketPageMaxLength = 120;

// Accepts 0x21 to 0x7e. An empty text passes too, since all_of holds when there are no characters.
bool printableAscii(const QString &text) {
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}
} // namespace

std::optional<quint16> WebSettings::parsePort(const QString &text, QString &error) {
    bool ok = false;
    const uint port = text.trimmed().toUInt(&ok);
    // The range is checked before the cast to quint16, which would turn 65536 into 0, the value
    // that means the pages are off.
    if (!ok || port == 0 || port > 65535) {
        error = QStringLiteral("not a port number (1 to 65535): \"%1\"").arg(text);
        return std::nullopt;
    }
    return quint16(port);
}

std::optional<QString> WebSettings::parseTicketPage(const QString &text, QString &error) {
    const auto refuse = [&](const QString &why) {
        error = QStringLiteral("ticketpage %1: \"%2\"").arg(why, text);
        return std::nullopt;
    };
    if (text.size() > ticketPageMaxLength)
        return refuse(QStringLiteral("is longer than %1 characters").arg(ticketPageMaxLength));
    if (!printableAscii(text))
        return refuse(QStringLiteral("may hold no spaces, control or non-ASCII characters"));
    // StrictMode makes a malformed address invalid, where the default mode would try to repair it.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return refuse(QStringLiteral("is not an http:// or https:// address"));
    return text;
}

// Returns at the first value it has to refuse. The port is assigned last, so each early return
// leaves it at 0 and enabled() false, even when other fields are already filled in. A bad
// ticketpage is the exception: its reason goes to ticketPageError and the reading goes on.
WebSettings WebSettings::read(const QString &workdir, QString &error) {
    WebSettings web;
    const QString path = QDir(workdir).filePath(QString::fromLatin1(fileName));
    if (!QFileInfo::exists(path))
        return web;
    const QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError) {
        error = QStringLiteral("%1 cannot be read").arg(path);
        return web;
    }
    const QString portText = file.value(QStringLiteral("web/port")).toString();
    const QString addressText = file.value(QStringLiteral("web/address")).toString();
    QHostAddress address = QHostAddress::Any;
    if (!addressText.isEmpty() && !address.setAddress(addressText.trimmed())) {
        error = QStringLiteral("%1: not an IP address: \"%2\"").arg(path, addressText);
        return web;
    }
    web.address = address;
    const QString ticketPage = wholeValue(file.value(QStringLiteral("web/ticketpage"))).trimmed();
    if (!ticketPage.isEmpty()) {
        if (const std::optional<QString> page = parseTicketPage(ticketPage, web.ticketPageError))
            web.ticketPage = *page;
        else
            web.ticketPageError = path + QStringLiteral(": ") + web.ticketPageError;
    }
    const QString serviceText = wholeValue(file.value(QStringLiteral("web/servicetime")));
    if (!serviceText.isEmpty()) {
        bool number = false;
        const int seconds = serviceText.trimmed().toInt(&number);
        // An empty value never gets here and keeps the default of 90, while 0 is accepted as a
        // setting of its own. Both "3601" and "1.5" are refused, which also leaves the port at 0.
        if (!number || seconds < 0 || seconds > 3600) {
            error = QStringLiteral("%1: servicetime is not a number of seconds from 0 to 3600: "
                                   "\"%2\"")
                        .arg(path, serviceText);
            return web;
        }
        web.serviceSeconds = seconds;
    }
    web.kiosk = KioskSettings::read(file, path, error);
    // The kiosk's failure is recognised only by this text, so the caller must pass `error` in
    // empty: a leftover message would end the reading here, before the port.
    if (!error.isEmpty())
        return web;
    const QString voiceList = file.value(QStringLiteral("web/voicelist")).toString();
    // filePath() returns an absolute path unchanged, so the list may also lie outside the working
    // folder.
    if (!voiceList.isEmpty())
        web.voiceList = QDir(workdir).filePath(voiceList);
    // A file without a port is no error: `error` stays empty and the other settings come back
    // filled in.
    if (portText.isEmpty())
        return web;
    const std::optional<quint16> port = parsePort(portText, error);
    if (!port) {
        error = path + QStringLiteral(": ") + error;
        return web;
    }
    web.port = *port;
    return web;
}
