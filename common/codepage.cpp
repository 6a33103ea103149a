// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
constexpr const char *codepageName = "windows-1250";
}

// A converter is looked up by name each time it is made, which costs more than most
// conversions: empty text needs none.
QByteArray toCodepage(const QString &text) {
    if (text.isEmpty())
        return {};
    QStringEncoder encoder(codepageName);
    return encoder.encode(text);
}

QString fromCodepage(const QByteArray &bytes) {
    if (bytes.isEmpty())
        return {};
    QStringDecoder decoder(codepageName);
    return decoder.decode(bytes);
}
