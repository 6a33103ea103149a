// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/announcementanswer.h"

#include "server/bus/devicemessages.h"
#include "server/voice/announcementsound.h"

#include <algorithm>
#include <microhttpd.h>
#include <optional>

namespace {
// A number of 1 to `digits` decimal digits, nothing else, from `lowest` to `highest`.
std::optional<int> numberIn(const char *text, int digits, int lowest, int highest) {
    // A missing parameter arrives as null, becomes an empty field and is refused below.
    const QByteArray field(text ? text : "");
    // The length limit keeps toInt() from overflowing, and the digit test is needed because
    // toInt() would also take a sign or surrounding spaces. Leading zeros pass within the limit:
    // "007" is 7.
    if (field.isEmpty() || field.size() > digits ||
        !std::all_of(field.cbegin(), field.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int value = field.toInt();
    return value >= lowest && value <= highest ? std::optional<int>(value) : std::nullopt;
}

// Repeats the refused value after the explanation; a null one adds nothing.
HttpAnswer badRequest(const QString &title, const QString &text, const char *given) {
    return HttpAnswer::message(MHD_HTTP_BAD_REQUEST, title,
                               text + QString::fromUtf8(given ? given : ""));
}
} // namespace

// The ticket is checked first, then the counter, then the list, so a wrong number gets 400 even
// when there is no list to speak from.
HttpAnswer announcementAnswer(const char *ticket, const char *counter,
                              const QStringList &samplePaths, int maxBytes) {
    const std::optional<int> ticketNumber = numberIn(ticket, 3, 1, 999);
    if (!ticketNumber)
        return badRequest(QStringLiteral("Hibás sorszám"),
                          QStringLiteral("A sorszám 1 és 999 közötti szám: "), ticket);
    // One digit at most, so "08" is refused although its value would be in range.
    const std::optional<int> counterNumber = numberIn(counter, 1, 1, 8);
    if (!counterNumber)
        return badRequest(QStringLiteral("Hibás pult"),
                          QStringLiteral("A pult száma 1 és 8 közötti szám: "), counter);
    if (samplePaths.isEmpty())
        return HttpAnswer::message(
            MHD_HTTP_NOT_FOUND, QStringLiteral("Nincs hangminta-lista"),
            QStringLiteral("Nincs betöltött hangminta-lista, és a web.ini voicelist kulcsa sem "
                           "nevez meg olvasható listát."));
    QString error;
    // People count counters from 1, the message from 0: counter 8 is passed on as 7. No result
    // means that `error` holds the reason, which becomes the text of the 500 answer.
    const std::optional<QByteArray> wav = announcementWav(
        samplePaths, displayCallAnnouncement(quint16(*ticketNumber), *counterNumber - 1), maxBytes,
        error);
    if (!wav)
        return HttpAnswer::message(MHD_HTTP_INTERNAL_SERVER_ERROR,
                                   QStringLiteral("A bemondás nem állítható össze"), error);
    return {MHD_HTTP_OK, QByteArrayLiteral("audio/wav"), *wav, {}};
}
