// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/httpanswer.h"

#include "server/web/htmlpage.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <microhttpd.h>

namespace {
// Everything a page needs is in the page itself: no script, style or font from
// anywhere else, and scripts may talk only to this server.
constexpr const char *securityPolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    "connect-src 'self'; img-src 'self' data:; media-src 'self'; form-action 'self'; base-uri "
    "'none'; "
    "frame-ancestors 'none'";
} // namespace

HttpAnswer HttpAnswer::html(unsigned status, const QByteArray &page) {
    // cacheControl is left out of the braces, so its default of no-store stands. The values follow
    // the order of the members, so a new member must go behind these or be added here too.
    return {status, QByteArrayLiteral("text/html; charset=utf-8"), page, {}};
}

HttpAnswer HttpAnswer::message(unsigned status, const QString &title, const QString &text) {
    return html(status, messagePage(title, text));
}

QByteArray HttpAnswer::closingBytes(const char *reason) const {
    // The reason goes into the status line as it stands: 503 with "Service Unavailable" gives
    // "HTTP/1.1 503 Service Unavailable".
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    const auto add = [&bytes](const QByteArray &name, const QByteArray &value) {
        bytes += name + ": " + value + "\r\n";
    };
    add("Content-Type", contentType);
    // These lines are written by hand because no MHD_Response exists here; they must stay in step
    // with addCommonHeaders.
    add("Cache-Control", cacheControl);
    add("X-Content-Type-Options", "nosniff");
    add("Content-Security-Policy", securityPolicy);
    for (const auto &[name, value] : headers)
        add(name, value);
    // Counted in bytes of the UTF-8 body, not in characters; a wrong count would make the browser
    // cut the page or wait for more.
    add("Content-Length", QByteArray::number(body.size()));
    add("Connection", "close");
    return bytes + "\r\n" + body;
}

void addCommonHeaders(MHD_Response *response, const char *cacheControl) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, cacheControl);
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Content-Security-Policy", securityPolicy);
}

namespace {
// A large body handed out piece by piece: the connection holds one piece at a time.
struct Pieces {
    QByteArray body;
    std::function<void(qsizetype)> taken;
};

ssize_t nextPiece(void *pieces, uint64_t at, char *buffer, size_t room) {
    const auto &from = *static_cast<const Pieces *>(pieces);
    // Checked before the subtraction below, so that the size left is at least 1 there.
    if (at >= uint64_t(from.body.size()))
        return MHD_CONTENT_READER_END_OF_STREAM;
    // A body of 16385 bytes with room for 16384 goes out as 16384 bytes from 0, then 1 byte from
    // 16384.
    const qsizetype size = std::min(qsizetype(room), from.body.size() - qsizetype(at));
    std::memcpy(buffer, from.body.constData() + at, size_t(size));
    // Hears the total handed over so far, this piece included: 16384 and then 16385 in that
    // example. The bytes are only in the connection's buffer by then, not yet at the browser.
    if (from.taken)
        from.taken(qsizetype(at) + size);
    return ssize_t(size);
}

MHD_Response *responseOf(const QByteArray &body, std::function<void(qsizetype)> taken) {
    // A body of exactly pieceBytes still goes as one buffer, and `taken` is not called for it.
    if (body.size() > HttpAnswer::pieceBytes) {
        auto pieces = std::make_unique<Pieces>(Pieces{body, std::move(taken)});
        MHD_Response *response = MHD_create_response_from_callback(
            uint64_t(body.size()), size_t(HttpAnswer::pieceBytes), &nextPiece, pieces.get(),
            [](void *done) { std::unique_ptr<Pieces>(static_cast<Pieces *>(done)); });
        // Until the response exists the unique_ptr owns the pieces and frees them on failure;
        // afterwards the callback given above deletes them with the response. Without the release
        // they would be freed twice.
        if (response)
            pieces.release(); // now the response's
        return response;
    }
    // The response keeps a share of the body until it is sent.
    auto kept = std::make_unique<QByteArray>(body);
    // constData() keeps the bytes shared, where data() would detach and copy them. The cast only
    // satisfies the C signature.
    MHD_Response *response = MHD_create_response_from_buffer_with_free_callback_cls(
        size_t(kept->size()), const_cast<char *>(kept->constData()),
        [](void *share) { std::unique_ptr<QByteArray>(static_cast<QByteArray *>(share)); },
        kept.get());
    if (response)
        kept.release(); // now the response's
    return response;
}
} // namespace

bool HttpAnswer::queue(MHD_Connection *connection,
                       std::function<void(qsizetype taken)> taken) const {
    MHD_Response *response = responseOf(body, std::move(taken));
    if (!response)
        return false;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType.constData());
    addCommonHeaders(response, cacheControl.constData());
    for (const auto &[name, value] : headers)
        MHD_add_response_header(response, name.constData(), value.constData());
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    // Gives up only this function's reference: a queued response is kept by the connection until
    // it is sent, and a refused one is freed here along with its body.
    MHD_destroy_response(response);
    return queued == MHD_YES;
}
