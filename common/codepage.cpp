#include "common/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
constexpr const char *codepageName = "windows-1250";
}

QByteArray toCodepage(const QString &text) {
    QStringEncoder encoder(codepageName);
    return encoder.encode(text);
}

QString fromCodepage(const QByteArray &bytes) {
    QStringDecoder decoder(codepageName);
    return decoder.decode(bytes);
}
