// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/kiosk/escposticket.h"

#include "common/codepage.h"

#include <QStringEncoder>

namespace {
constexpr char esc = 0x1B;
constexpr char gs = 0x1D;
constexpr char lf = 0x0A;

QByteArray command(std::initializer_list<int> bytes) {
    QByteArray out;
    for (const int b : bytes)
        out.append(char(b));
    return out;
}

// Texts of the tables are Windows-1250 bytes; the printer is told PC852.
QByteArray line(const QByteArray &codepageText) {
    return escpos::toPc852(fromCodepage(codepageText).trimmed()) + lf;
}

// GS ( k, function 180 to 182 and 180 to 181: model 2, module size, error correction M,
// the data stored, then printed.
QByteArray qrCode(const QByteArray &data) {
    const int stored = int(data.size()) + 3;
    return command({gs, '(', 'k', 4, 0, '1', 'A', '2', 0}) +
           command({gs, '(', 'k', 3, 0, '1', 'C', 6}) +
           command({gs, '(', 'k', 3, 0, '1', 'E', '1'}) +
           command({gs, '(', 'k', stored & 0xFF, stored >> 8, '1', 'P', '0'}) + data +
           command({gs, '(', 'k', 3, 0, '1', 'Q', '0'});
}
} // namespace

QByteArray escpos::toPc852(const QString &text) {
    QStringEncoder encoder("IBM852");
    QByteArray out;
    for (const QChar c : text) {
        const QByteArray one = encoder(QString(c));
        // The converter writes 0x7F for what the page lacks.
        out.append(one.size() == 1 && (one[0] != 0x7F || c == u'\x7f') ? one : QByteArray("?"));
    }
    return out;
}

QByteArray escpos::ticket(const TicketLayout &layout, const QString &phonePage) {
    QByteArray out = command({esc, '@'});
    out += command({esc, 't', codePage852});
    out += command({esc, 'a', 1}); // centred
    for (const QByteArray &header : layout.headerLines)
        out += line(header);
    out += lf;
    out += command({gs, '!', 0x55}); // six times as wide and high
    out += layout.ticket.trimmed() + lf;
    out += command({gs, '!', 0x00});
    out += lf;
    out += command({esc, '!', 0x08}); // emphasized
    for (const QByteArray &text : layout.buttonTexts)
        out += line(text);
    out += command({esc, '!', 0x00});
    out += line(layout.dateTime);
    out += toPc852(QStringLiteral("Várakozók száma: ")) + layout.waiting.trimmed() + lf;
    if (!phonePage.isEmpty()) {
        out += lf;
        out += qrCode(phonePage.toLatin1());
        out += lf;
    }
    out += command({gs, 'V', 66, 3}); // feed three lines and cut
    return out;
}
