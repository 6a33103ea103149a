// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/printedticket.h"

#include "common/codepage.h"
#include "tools/unitsim/bigdigits.h"

namespace {
// Cuts a ticket payload into fields at fixed offsets and draws the result as framed text.
// fromPayload checks the length and the button before it fills anything; paperLines works from the
// stored fields alone. The widths give 6 + 5 * 20 = 106 bytes before the date and time, which ends
// at 124, where the waiting count starts.
constexpr int lineWidth = 20;
constexpr int dateTimeWidth = 18;
constexpr int fixedFieldsSize = 6 + 5 * lineWidth;

QString centred(const QString &text) {
    // A text of 17 characters leaves a gap of 3, one space on the left and two on the right. A
    // text over 20 gets no spaces and stays whole, so boxed has to cut it.
    const int gap = qMax(0, lineWidth - static_cast<int>(text.size()));
    return QString(gap / 2, QLatin1Char(' ')) + text + QString(gap - gap / 2, QLatin1Char(' '));
}
} // namespace

std::optional<PrintedTicket> PrintedTicket::fromPayload(const QByteArray &payload) {
    const int waitingAt = fixedFieldsSize + dateTimeWidth;
    // The least is 126 bytes: 124 and a two-character count. The voice codes may be absent.
    if (payload.size() < waitingAt + 2)
        return std::nullopt;
    const char button = payload.at(3);
    if (button < '1' || button > '8')
        return std::nullopt;
    PrintedTicket ticket;
    ticket.number = payload.left(3);
    ticket.button = button - '0';
    ticket.volume = static_cast<quint8>(payload.at(4));
    ticket.cutByte = static_cast<quint8>(payload.at(5));
    for (int i = 0; i < 3; ++i)
        ticket.headerLines[i] = fromCodepage(payload.mid(6 + i * lineWidth, lineWidth));
    for (int i = 0; i < 2; ++i)
        ticket.buttonTexts[i] = fromCodepage(payload.mid(66 + i * lineWidth, lineWidth));
    ticket.dateTime = fromCodepage(payload.mid(fixedFieldsSize, dateTimeWidth));
    // "100" is the only three-character count; no voice code string starts with '0'.
    const int waitingSize = payload.mid(waitingAt, 3) == "100" ? 3 : 2;
    ticket.waiting = payload.mid(waitingAt, waitingSize);
    const QByteArray codes = payload.mid(waitingAt + waitingSize);
    const qsizetype end = codes.indexOf('\xFF');
    // The 0xFF stays part of the codes and what follows it is dropped; without one, everything to
    // the end is kept.
    ticket.voiceCodes = end < 0 ? codes : codes.left(end + 1);
    return ticket;
}

QStringList PrintedTicket::paperLines() const {
    const QString rule = QStringLiteral("+") + QString(lineWidth + 2, QLatin1Char('-')) + "+";
    const auto boxed = [](const QString &text) {
        return QStringLiteral("| ") + centred(text).left(lineWidth) + " |";
    };
    QStringList lines{rule};
    for (const QString &header : headerLines)
        lines << boxed(header);
    lines << boxed(QString());
    for (const QString &row : bigDigits(QString::fromLatin1(number).trimmed()))
        lines << boxed(row);
    lines << boxed(QString());
    for (const QString &text : buttonTexts)
        lines << boxed(text);
    lines << boxed(dateTime.trimmed());
    lines << boxed(QStringLiteral("Várakozók száma: ") + QString::fromLatin1(waiting).trimmed());
    lines << rule;
    return lines;
}
