#include "server/web/websettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

std::optional<quint16> WebSettings::parsePort(const QString &text, QString &error) {
    bool ok = false;
    const uint port = text.trimmed().toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        error = QStringLiteral("not a port number (1 to 65535): \"%1\"").arg(text);
        return std::nullopt;
    }
    return quint16(port);
}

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
    const QString voiceList = file.value(QStringLiteral("web/voicelist")).toString();
    if (!voiceList.isEmpty())
        web.voiceList = QDir(workdir).filePath(voiceList);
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
