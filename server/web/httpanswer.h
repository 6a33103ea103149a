// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <QByteArray>
#include <QList>
#include <utility>

struct MHD_Connection;
struct MHD_Response;

// One whole answer of the web pages: status, type, body and any further headers.
struct HttpAnswer {
    unsigned status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Pages change with every call, so none is kept by default.
    QByteArray cacheControl = QByteArrayLiteral("no-store");

    static HttpAnswer html(unsigned status, const QByteArray &page);
    // A small page that says what went wrong, in the pages' own words.
    static HttpAnswer message(unsigned status, const QString &title, const QString &text);

    // A body larger than this is handed to the connection in pieces of this size as the
    // browser takes it, and `taken` hears how far it got each time.
    static constexpr qsizetype pieceBytes = 16 * 1024;

    // The whole answer as it goes out, closing the connection: for the rare refusal
    // that must go before the HTTP layer can send one.
    QByteArray closingBytes(const char *reason) const;

    // Queues it on the connection with the headers every page carries (no caching, no
    // sniffing, nothing from elsewhere). The body is shared, never copied whole. False
    // when the HTTP layer refused it.
    bool queue(MHD_Connection *connection,
               std::function<void(qsizetype taken)> taken = nullptr) const;
};

// Adds the headers every answer carries to a response made elsewhere (the event stream).
void addCommonHeaders(MHD_Response *response, const char *cacheControl = "no-store");
