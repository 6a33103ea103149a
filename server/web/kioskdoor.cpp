// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/kioskdoor.h"

#include "server/kiosk/kioskpresses.h"

#include <microhttpd.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {
// "button=3" and nothing else, 1 to 8.
std::optional<quint8> pressedButton(const QByteArray &body) {
    const QUrlQuery form(QString::fromLatin1(body));
    const QList<std::pair<QString, QString>> items = form.queryItems();
    // Exactly one item may come, so "button=1&button=2" is refused rather than one of the two
    // being picked.
    if (items.size() != 1 || items.first().first != u"button")
        return std::nullopt;
    const QString &value = items.first().second;
    // One character only, so "08" and "10" are refused as well as "0" and "9".
    if (value.size() != 1 || value[0] < u'1' || value[0] > u'8')
        return std::nullopt;
    // From the button's number to the service's index from 0: "3" gives 2.
    return quint8(value[0].unicode() - u'1');
}
} // namespace

KioskDoor::KioskDoor(const KioskSettings &settings, KioskPresses *presses, QObject *handOver,
                     std::chrono::milliseconds pressInterval)
    : settings(settings), presses(presses), handOver(handOver), pressInterval(pressInterval) {}

HttpAnswer KioskDoor::json(unsigned status, const QByteArray &body) {
    return {status, QByteArrayLiteral("application/json"), body, {}};
}

HttpAnswer KioskDoor::refusal(unsigned status, const QString &why) {
    // QJsonDocument escapes the text, so `why` may hold quotes or bytes taken from the request.
    return json(
        status,
        QJsonDocument(QJsonObject{{QStringLiteral("error"), why}}).toJson(QJsonDocument::Compact));
}

HttpAnswer KioskDoor::answerOf(const KioskAnswer &answer) {
    if (!answer.issued)
        return refusal(MHD_HTTP_SERVICE_UNAVAILABLE,
                       QStringLiteral("Ennek a szolgáltatásnak a sora megtelt."));
    return json(MHD_HTTP_OK, answer.json());
}

bool KioskDoor::addBody(MHD_Connection *connection, const char *data, size_t size) {
    const std::lock_guard lock(mutex);
    // The first piece creates the entry. A piece that would go over the limit is not added: with
    // 60 bytes held, 4 more are taken and 5 are refused. The entry stays until press() or forget()
    // removes it.
    QByteArray &body = bodies[connection];
    if (body.size() + qsizetype(size) > bodyBytes)
        return false;
    body.append(data, qsizetype(size));
    return true;
}

std::optional<HttpAnswer> KioskDoor::press(MHD_Connection *connection, const QHostAddress &peer) {
    QByteArray body;
    {
        // The body is taken out before any of the returns below, so whatever the outcome, the next
        // request on the same connection starts with an empty one.
        const std::lock_guard lock(mutex);
        body = bodies[connection];
        bodies.erase(connection);
    }
    if (waiting.stopped() || !presses)
        return stopping();
    const std::optional<quint8> button = pressedButton(body);
    if (!button)
        return refusal(MHD_HTTP_BAD_REQUEST,
                       QStringLiteral("A kérés nem gombnyomás (button=1…8): ") +
                           QString::fromLatin1(body.left(bodyBytes)));
    {
        // Reading the last press and storing the new one happen under one lock, so two presses
        // from the same address can't both pass.
        const std::lock_guard lock(mutex);
        const Clock::time_point now = Clock::now();
        const auto last = lastPress.constFind(peer);
        // A refused press doesn't move the stored time: with an interval of 3000 ms, presses at 0,
        // 1000 and 3100 ms are taken, refused and taken.
        if (last != lastPress.cend() && now - *last < pressInterval) {
            HttpAnswer slower = refusal(MHD_HTTP_TOO_MANY_REQUESTS,
                                        QStringLiteral("Kérjük, várjon egy pillanatot."));
            slower.headers.append({QByteArrayLiteral("Retry-After"), QByteArrayLiteral("1")});
            return slower;
        }
        // Counted from here, whatever the calling answers later, so a press on a full service also
        // starts the interval.
        lastPress.insert(peer, now);
    }
    // Must come before the press is handed on: the answer comes from another thread and could
    // otherwise arrive before the connection is waiting for it. The lock is already released here.
    if (!waiting.suspend(connection))
        return stopping();
    // The press takes two hops: to the thread of `presses`, which does the issuing, then to that
    // of `handOver`, which finishes the connection. Qt drops a queued call whose context object is
    // destroyed first. The answer is turned into an HttpAnswer inside the callback, so the second
    // hop carries its own value and not the callback's reference.
    QMetaObject::invokeMethod(
        presses.data(),
        [this, connection, presses = presses, handOver = handOver, service = *button] {
            presses->press(service, [this, connection, handOver](const KioskAnswer &answer) {
                // The door goes with the pages: an answer after that has nobody to go to.
                if (handOver)
                    QMetaObject::invokeMethod(
                        handOver.data(),
                        [this, connection, made = answerOf(answer)] {
                            waiting.finish(connection, made);
                        },
                        Qt::QueuedConnection);
            });
        },
        Qt::QueuedConnection);
    return std::nullopt;
}

bool KioskDoor::asked(MHD_Connection *connection) const {
    return waiting.asked(connection);
}

HttpAnswer KioskDoor::takeAnswer(MHD_Connection *connection) {
    // Where no answer is held for the connection, the browser still gets the 503 of a stopping
    // server.
    return waiting.take(connection).value_or(stopping());
}

void KioskDoor::forget(MHD_Connection *connection) {
    // Both traces of the connection go, the waiting answer and any half-received body; a later
    // connection at the same address in memory would otherwise inherit them.
    waiting.forget(connection);
    const std::lock_guard lock(mutex);
    bodies.erase(connection);
}

void KioskDoor::stop() {
    waiting.stop(stopping());
}

HttpAnswer KioskDoor::stopping() {
    return refusal(MHD_HTTP_SERVICE_UNAVAILABLE, QStringLiteral("A központ leáll."));
}
