// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/kiosk/kiosksettings.h"
#include "server/web/httpanswer.h"
#include "server/web/suspendedanswers.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <unordered_map>

struct MHD_Connection;
class KioskPresses;
struct KioskAnswer;

// The kiosk's door on the HTTP thread: only the machines web.ini names may see the kiosk
// page and press; a press ("button=N", 1 to 8) goes to the calling's thread, and its
// connection is suspended until the answer comes back. One kiosk can press once every
// pressInterval: a press sooner (a finger that bounces, a stuck screen, a script) gets
// 429 and issues nothing, so no customer gets two numbers for one press.
class KioskDoor {
public:
    // `handOver` is an object of a thread beside the calling (the pages' clock) through
    // which the answers come back, so that the calling never waits for the door's lock.
    KioskDoor(const KioskSettings &settings, KioskPresses *presses, QObject *handOver,
              std::chrono::milliseconds pressInterval);

    // The longest press body taken: "button=8" and some room.
    static constexpr qsizetype bodyBytes = 64;

    bool allows(const QHostAddress &peer) const { return settings.allows(peer); }
    // A piece of the press's body; false once it is longer than bodyBytes.
    bool addBody(MHD_Connection *connection, const char *data, size_t size);
    // The press of a whole request: an answer now when refused, else nothing and the
    // connection is suspended until its answer.
    std::optional<HttpAnswer> press(MHD_Connection *connection, const QHostAddress &peer);
    bool asked(MHD_Connection *connection) const;
    HttpAnswer takeAnswer(MHD_Connection *connection);
    void forget(MHD_Connection *connection);
    // Wakes every press still waiting with 503; later presses get 503 at once.
    void stop();

    static HttpAnswer json(unsigned status, const QByteArray &body);
    static HttpAnswer refusal(unsigned status, const QString &why);
    static HttpAnswer answerOf(const KioskAnswer &answer);
    // The answer of a press while the pages stop.
    static HttpAnswer stopping();

private:
    using Clock = std::chrono::steady_clock;

    const KioskSettings settings;
    const QPointer<KioskPresses> presses;
    const QPointer<QObject> handOver;
    const std::chrono::milliseconds pressInterval;
    SuspendedAnswers waiting;
    mutable std::mutex mutex;
    std::unordered_map<MHD_Connection *, QByteArray> bodies;
    QHash<QHostAddress, Clock::time_point> lastPress;
};
