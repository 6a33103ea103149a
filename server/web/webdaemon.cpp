// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/webdaemon.h"

#include "server/kiosk/kioskpresses.h"
#include "server/web/announcementanswer.h"
#include "server/web/boardpage.h"
#include "server/web/dayparameter.h"
#include "server/web/kioskpage.h"
#include "server/web/openfiles.h"
#include "server/web/qrsvg.h"
#include "server/web/requesttarget.h"
#include "server/web/ticketpage.h"

#include <algorithm>
#include <cstring>
#include <QTimer>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The one path that takes POST and may carry a body. refusal() and answerKiosk() both compare with
// this constant, so the checks on a press and its serving cannot drift apart.
constexpr std::string_view kioskPress = "/kiosk/press";
// How long a stop waits for the answers still being sent.
constexpr std::chrono::seconds answersAtStop{1};
// What the system may buffer of an answer on its way to a browser.
constexpr int sendBufferBytes = 64 * 1024;

// A parameter of the request's address ("?n=17"), empty when it has none.
QString queryText(MHD_Connection *connection, const char *name) {
    // A missing parameter comes back as a null pointer, which fromUtf8 turns into an empty string:
    // no "n" at all and "?n=" look the same to the callers.
    return QString::fromUtf8(MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, name));
}

// The HTTP layer takes its time-out in whole seconds, and 0 would mean no time-out at all. So the
// duration is rounded up and is at least 1: 200 ms gives 1, 1500 ms gives 2, 30000 ms gives 30.
unsigned wholeSeconds(std::chrono::milliseconds duration) {
    return unsigned(std::max<qint64>(1, std::chrono::ceil<std::chrono::seconds>(duration).count()));
}

// The answer closes the connection: the request's body, if any, is never read.
HttpAnswer closing(HttpAnswer answer) {
    answer.headers.append({QByteArrayLiteral("Connection"), QByteArrayLiteral("close")});
    return answer;
}

// The request line and header lines as they came, without the bytes that end them.
qsizetype headLength(MHD_Connection *connection, const char *method, qsizetype urlLength,
                     const char *version) {
    // "GET /stats HTTP/1.1\r\n", then "Name: value\r\n" for each header.
    qsizetype length =
        qsizetype(std::strlen(method)) + 1 + urlLength + 1 + qsizetype(std::strlen(version)) + 2;
    // The C callback cannot capture, so the running total travels through the void pointer.
    // MHD_YES asks for the next header; anything else would end the count early. A header may come
    // without a value, hence the null test.
    MHD_get_connection_values(
        connection, MHD_HEADER_KIND,
        [](void *total, MHD_ValueKind, const char *name, const char *value) {
            *static_cast<qsizetype *>(total) +=
                qsizetype(std::strlen(name) + 2 + (value ? std::strlen(value) : 0) + 2);
            return MHD_YES;
        },
        &length);
    // "GET /stats HTTP/1.1" counts 3 + 1 + 6 + 1 + 8 + 2 = 21, and "Host: a" adds 4 + 2 + 1 + 2 =
    // 9, so the head is 30 bytes long. The empty line that ends the head is not counted.
    return length;
}

// The body's announced length: 0 without one, -1 for one of no length given (chunked).
qint64 bodyLength(MHD_Connection *connection) {
    // Looked at first, so that a chunked body is -1 even if a Content-Length comes with it. The -1
    // fails both body tests in refusal(): below 0 for a press, not 0 for the other pages.
    if (MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING))
        return -1;
    const char *length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    return length ? QByteArray(length).toLongLong() : 0;
}

// The slash in the prefix keeps "/kiosks" out, while "/kiosk/press" and "/kiosk/qr.svg" match.
// refusal() and answer() share this test, so every path that reaches answerKiosk() has passed the
// address check.
bool isKioskPath(std::string_view path) {
    return path == "/kiosk" || path.starts_with("/kiosk/");
}

QHostAddress peerAddress(MHD_Connection *connection) {
    const MHD_ConnectionInfo *info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return info ? QHostAddress(info->client_addr) : QHostAddress();
}
} // namespace

// Only prepares the clock: its timers are made and connected here but tick only once start() runs
// the thread. The clock has no parent, since an object with one cannot be moved to another thread.
WebDaemon::WebDaemon(const WebLimits &limits, const QString &historyPath)
    : limits(limits), watch(limits), streams(limits), desk(limits, historyPath),
      clock(std::make_unique<QObject>()) {
    auto *heartbeat = new QTimer(clock.get());
    heartbeat->setInterval(limits.heartbeat);
    QObject::connect(heartbeat, &QTimer::timeout, clock.get(), [this] { streams.heartbeat(); });
    // A tenth of the shortest deadline, so that a deadline is kept to within 10 %.
    auto *deadlines = new QTimer(clock.get());
    // With the defaults the shortest deadline is 10 s, a tenth of which is 1000 ms, just the upper
    // bound. A head time-out of 500 ms gives a check every 50 ms; one of 100 ms would give 10 ms
    // and is raised to 20.
    deadlines->setInterval(
        std::clamp(std::min({limits.headTimeout, limits.idleTimeout, limits.takeWindow}) / 10,
                   std::chrono::milliseconds(20), std::chrono::milliseconds(1000)));
    QObject::connect(deadlines, &QTimer::timeout, clock.get(), [this] { watch.cutOverdue(); });
    // Moves the timers too, as they are the clock's children. From here on, whatever is posted to
    // the clock runs on clockThread, and waits in its queue until that thread runs.
    clock->moveToThread(&clockThread);
    // A timer can only be started from the thread it lives on, so this waits for the thread's own
    // signal instead of starting them in the constructor.
    QObject::connect(&clockThread, &QThread::started, clock.get(), [heartbeat, deadlines] {
        heartbeat->start();
        deadlines->start();
    });
    // Stopped on their own thread as it ends, so that the clock can go with the daemon.
    QObject::connect(
        &clockThread, &QThread::finished, clock.get(),
        [heartbeat, deadlines] {
            // By now the thread's event loop has ended and a queued call would not be run; the
            // direct connection makes the call at once, on the ending thread, the only one that
            // may stop these timers.
            heartbeat->stop();
            deadlines->stop();
        },
        Qt::DirectConnection);
    clockThread.setObjectName(QStringLiteral("web clock"));
}

WebDaemon::~WebDaemon() {
    // The clock wakes streams: it goes before the HTTP layer.
    clockThread.quit();
    // Returns at once if the thread was never started. After it no heartbeat, deadline check or
    // publication can run beside the steps below.
    clockThread.wait();
    if (daemon) {
        // No new connections; every request already read is answered (the statistics
        // not yet made with 503) and sent before the HTTP layer stops. Suspended
        // connections must be awake by then.
        if (const MHD_socket listening = MHD_quiesce_daemon(daemon);
            listening != MHD_INVALID_SOCKET)
            ::close(listening);
        desk.stop();
        if (kiosk)
            kiosk->stop();
        streams.stop();
        // The wait is bounded by answersAtStop, so a browser that takes nothing delays the stop by
        // a second at most. It follows the three stops because they release the connections whose
        // answers it waits for.
        watch.waitUntilAnswered(answersAtStop);
        MHD_stop_daemon(daemon);
    }
    // The statistics thread goes after the HTTP layer, which posts requests to it.
    desk.close();
}

// The HTTP thread reads `kiosk` without a lock, which holds only because it is set before start()
// and not replaced afterwards. The door gets the clock as the object through which its answers
// change threads.
void WebDaemon::serveKiosk(const KioskSettings &settings, KioskPresses *presses) {
    kiosk = std::make_unique<KioskDoor>(settings, presses, clock.get(), limits.kioskPressInterval);
}

bool WebDaemon::start(int listenSocket, const QString &ticketPage, const OfficeNames &firstNames,
                      QString &error) {
    // No other thread of the pages runs yet.
    names = firstNames;
    // These three are read without a lock on the HTTP thread. They must be complete before
    // MHD_start_daemon and stay unchanged after it.
    ticketPageAddress = ticketPage;
    boardPage = ::boardPage(ticketPage);
    qrCode = qrSvg(ticketPage);
    // The house and its room for newcomers fit in the descriptors left.
    const int connections =
        webConnectionsWithin(openFilesLimit(), limits.connections + limits.newcomers);
    // With the defaults 1024 + 32 = 1056 connections are wanted; if they fit, 32 are for newcomers
    // and the house is 1024. If only 40 fit, newcomers get min(32, 20) = 20 and the house the
    // other 20, so a small limit never leaves the house without room.
    const int newcomers = std::min(limits.newcomers, connections / 2);
    watch.setHouse(connections - newcomers);
    // The callbacks can run on the HTTP thread before this call returns, so everything they use is
    // set above, and none of them reads `daemon`. They hold `this`, which is why the object must
    // stay where it is. The port is 0 because the listening socket is given. Suspending must be
    // allowed for requests that wait for another thread's answer.
    daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr,
        nullptr, &WebDaemon::onRequest, this, MHD_OPTION_LISTEN_SOCKET, listenSocket,
        MHD_OPTION_CONNECTION_LIMIT, unsigned(connections), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        size_t(limits.connectionMemory()), MHD_OPTION_CONNECTION_TIMEOUT,
        wholeSeconds(limits.idleTimeout), MHD_OPTION_URI_LOG_CALLBACK, &WebDaemon::onRequestLine,
        this, MHD_OPTION_NOTIFY_COMPLETED, &WebDaemon::onCompleted, this,
        MHD_OPTION_NOTIFY_CONNECTION, &WebDaemon::onConnection, this, MHD_OPTION_END);
    // With `daemon` null the destructor skips the HTTP layer's shutdown, and the clock thread has
    // not been started yet.
    if (!daemon) {
        ::close(listenSocket);
        error = QStringLiteral("the HTTP server could not start");
        return false;
    }
    // Boards, names and tickets posted before this point are handed on now, in the order they were
    // posted.
    clockThread.start();
    return true;
}

// The caller's references may be gone when the lambda runs, so it holds copies. Going through the
// clock's queue also keeps boards in order and sends them from the same thread as the heartbeats.
void WebDaemon::publish(const QByteArray &board, const OfficeNames &newNames) {
    QMetaObject::invokeMethod(
        clock.get(),
        [this, board, newNames] {
            {
                // The names change before the board goes out, so a page asked for on seeing the
                // new board already has them. The lock ends with the inner block: a request
                // reading the names does not wait while the streams are fed.
                const std::lock_guard lock(namesMutex);
                names = newNames;
            }
            streams.publish(board);
        },
        Qt::QueuedConnection);
}

void WebDaemon::publishSamplePaths(const QStringList &paths) {
    QMetaObject::invokeMethod(
        clock.get(), [this, paths] { samples.publishGrid(paths); }, Qt::QueuedConnection);
}

void WebDaemon::publishTickets(const TicketSnapshot &snapshot) {
    // Handed over on the clock's thread, so that the calling never waits for the lock.
    QMetaObject::invokeMethod(
        clock.get(),
        [this, snapshot] {
            const std::lock_guard lock(ticketsMutex);
            tickets = snapshot;
        },
        Qt::QueuedConnection);
}

// Every answer made as an HttpAnswer goes out through here; only an open event stream queues its
// own response. A failure becomes MHD_NO, on which the HTTP layer closes the connection.
MHD_Result WebDaemon::queue(MHD_Connection *connection, const HttpAnswer &answer) {
    // A large answer's pieces tell the watch how fast the browser takes them.
    return answer.queue(connection,
                        [this, connection](qsizetype taken) { watch.taken(connection, taken); })
               ? MHD_YES
               : MHD_NO;
}

// Returns a copy, so the lock is held only while copying and a publish() in between cannot change
// names that a page is being made from.
OfficeNames WebDaemon::currentNames() const {
    const std::lock_guard lock(namesMutex);
    return names;
}

// Called with the address as it came, before the HTTP layer splits and decodes it. What is noted
// here returns in onRequest() as arrival.target, from which refusal() takes the length and the NUL
// test.
void *WebDaemon::onRequestLine(void *self, const char *uri, MHD_Connection *connection) {
    auto &web = *static_cast<WebDaemon *>(self);
    const RequestTarget target = RequestTarget::read(uri);
    web.watch.setTarget(connection, target);
    // The HTTP layer reads the parameters next, into the connection's memory, which
    // has room only for those allowed: more would leave the request without an answer.
    if (target.parameters > web.limits.parameters)
        web.watch.refuseAtOnce(
            connection,
            HttpAnswer::message(MHD_HTTP_URI_TOO_LONG, QStringLiteral("Túl sok paraméter"),
                                QStringLiteral("A cím több mint %1 paramétert tartalmaz.")
                                    .arg(web.limits.parameters))
                .closingBytes("URI Too Long"));
    // This value becomes the request's context. It has to be null, as onRequest() knows the first
    // call for a request by a null context.
    return nullptr;
}

void WebDaemon::onCompleted(void *self, MHD_Connection *connection, void **,
                            MHD_RequestTerminationCode) {
    auto &web = *static_cast<WebDaemon *>(self);
    // Runs however the request ended, also when it broke off. The connection may carry another
    // request next, so nothing of this one may remain: a leftover entry would make onRequest()
    // take the next request for one already asked.
    web.watch.answered(connection);
    web.desk.forget(connection);
    if (web.kiosk)
        web.kiosk->forget(connection);
}

void WebDaemon::onConnection(void *self, MHD_Connection *connection, void **,
                             MHD_ConnectionNotificationCode change) {
    auto &web = *static_cast<WebDaemon *>(self);
    if (change == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo *info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (info) {
            // A large answer waits in its pieces, not in the system's buffers, so that
            // the pace it is taken at is the browser's own.
            ::setsockopt(info->connect_fd, SOL_SOCKET, SO_SNDBUF, &sendBufferBytes,
                         sizeof sendBufferBytes);
            // The watch gets the socket along with the connection, before any request has been
            // read on it.
            web.watch.started(connection, info->connect_fd);
        }
    } else {
        // Connections are told apart by their pointer, and a later one may be given the same
        // address in memory. So all that is kept under this pointer goes now, even if
        // onCompleted() has already cleared it.
        web.watch.closed(connection);
        web.desk.forget(connection);
        if (web.kiosk)
            web.kiosk->forget(connection);
    }
}

// Called several times for each request: once with the head, once for each piece of a body, and
// once more when the request is complete. A request left without an answer then is called again
// after its connection is resumed. Returning MHD_YES without queueing an answer means "go on";
// MHD_NO closes the connection.
MHD_Result WebDaemon::onRequest(void *self, MHD_Connection *connection, const char *url,
                                const char *method, const char *version, const char *uploadData,
                                size_t *uploadDataSize, void **requestContext) {
    auto &web = *static_cast<WebDaemon *>(self);
    if (!*requestContext) {
        // The head has come. What is refused is answered now, before any body is read, and
        // the connection closes; the rest is answered once the whole request is in, which
        // keeps the connection open for the next one.
        *requestContext = self;
        // `refused` is the case without even an error page: the connection is just closed. A full
        // house or a busy address is still answered, with the 503 from refusal().
        const ConnectionWatch::Arrival arrival = web.watch.headArrived(connection);
        if (arrival.refused)
            return MHD_NO;
        const std::optional<HttpAnswer> refusal =
            web.refusal(connection, originPath(url), method, version, arrival);
        return refusal ? web.queue(connection, *refusal) : MHD_YES;
    }
    // Setting the size to 0 says that the whole piece was used; otherwise the HTTP layer would
    // offer the rest again. A piece the door does not take ends the connection.
    if (*uploadDataSize > 0) {
        // Only a kiosk's press has a body, announced no longer than the door takes.
        const bool taken = web.kiosk && web.kiosk->addBody(connection, uploadData, *uploadDataSize);
        *uploadDataSize = 0;
        return taken ? MHD_YES : MHD_NO;
    }
    // Second round of a request that answerStatistics() left open: its answer is fetched here.
    // Without this test, answer() would put the same question to the desk again. The kiosk's press
    // below works the same way.
    if (web.desk.asked(connection))
        return web.queue(connection, web.desk.takeAnswer(connection));
    if (web.kiosk && web.kiosk->asked(connection))
        return web.queue(connection, web.kiosk->takeAnswer(connection));
    return web.answer(connection, url, method);
}

// The order of the tests matters: the first that fails decides the status. Being busy comes before
// the request's own faults, and a kiosk path is refused by address before its method or body is
// looked at. Each refusal closes the connection, so the unread body cannot be taken for a next
// request.
std::optional<HttpAnswer> WebDaemon::refusal(MHD_Connection *connection, std::string_view path,
                                             const char *method, const char *version,
                                             const ConnectionWatch::Arrival &arrival) const {
    if (arrival.fullHouse || arrival.addressBusy) {
        HttpAnswer busy = HttpAnswer::message(
            MHD_HTTP_SERVICE_UNAVAILABLE, QStringLiteral("A szerver most foglalt"),
            arrival.fullHouse
                ? QStringLiteral("Minden kapcsolat foglalt; néhány másodperc múlva próbálja újra.")
                : QStringLiteral("Erről a címről túl sok kérés fut egyszerre; néhány másodperc "
                                 "múlva próbálja újra."));
        busy.headers.append({QByteArrayLiteral("Retry-After"), QByteArrayLiteral("5")});
        return closing(busy);
    }
    const RequestTarget &target = arrival.target;
    const qsizetype urlLength = qsizetype(target.length);
    // The limit itself still passes: with the default, an address of 2048 bytes is served and one
    // of 2049 gets 414.
    if (urlLength > limits.urlBytes)
        return closing(HttpAnswer::message(
            MHD_HTTP_URI_TOO_LONG, QStringLiteral("Túl hosszú cím"),
            QStringLiteral("A kért cím hosszabb %1 bájtnál.").arg(limits.urlBytes)));
    if (headLength(connection, method, urlLength, version) > limits.headBytes)
        return closing(HttpAnswer::message(
            MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE, QStringLiteral("Túl hosszú kérés"),
            QStringLiteral("A kérés fejléce hosszabb %1 bájtnál.").arg(limits.headBytes)));
    // As a string_view the comparisons below are of the text; comparing the plain pointers with
    // the method macros would compare addresses.
    const std::string_view verb(method);
    const bool press = path == kioskPress;
    // Below this, a kiosk's path has a kiosk that lets the caller in.
    if (isKioskPath(path) && (!kiosk || !kiosk->allows(peerAddress(connection))))
        return closing(HttpAnswer::message(
            MHD_HTTP_FORBIDDEN, QStringLiteral("Nem kioszk"),
            QStringLiteral("Erről a gépről nem lehet sorszámot kérni: a web.ini [kiosk] "
                           "addresses= sora nem nevezi meg.")));
    // HEAD is refused here as well: a press issues a ticket, so only POST may reach it.
    if (press && verb != MHD_HTTP_METHOD_POST) {
        HttpAnswer refused =
            KioskDoor::refusal(MHD_HTTP_METHOD_NOT_ALLOWED, QStringLiteral("Sorszámot POST kér."));
        refused.headers.append({QByteArrayLiteral("Allow"), QByteArrayLiteral("POST")});
        return closing(refused);
    }
    if (!press && verb != MHD_HTTP_METHOD_GET && verb != MHD_HTTP_METHOD_HEAD) {
        HttpAnswer refused = HttpAnswer::message(
            MHD_HTTP_METHOD_NOT_ALLOWED, QStringLiteral("A kérés nem engedélyezett"),
            QStringLiteral("Ezek az oldalak csak olvashatók (GET, HEAD)."));
        refused.headers.append({QByteArrayLiteral("Allow"), QByteArrayLiteral("GET, HEAD")});
        return closing(refused);
    }
    // The path is handed on as a C string, which ends at the first NUL, so the page looked up
    // would not be the address that was sent.
    if (target.hasNul)
        return closing(HttpAnswer::message(MHD_HTTP_BAD_REQUEST, QStringLiteral("Hibás cím"),
                                           QStringLiteral("A cím NUL karaktert tartalmaz.")));
    // A press passes with 0 up to bodyBytes bytes. The other pages pass with no Content-Length or
    // with 0; a chunked body, being -1, is refused everywhere.
    const qint64 body = bodyLength(connection);
    if (press && (body < 0 || body > KioskDoor::bodyBytes))
        return closing(KioskDoor::refusal(
            MHD_HTTP_CONTENT_TOO_LARGE,
            QStringLiteral("A gombnyomás legfeljebb %1 bájt.").arg(KioskDoor::bodyBytes)));
    if (!press && body != 0)
        return closing(HttpAnswer::message(MHD_HTTP_CONTENT_TOO_LARGE,
                                           QStringLiteral("Túl nagy kérés"),
                                           QStringLiteral("Ezek az oldalak nem fogadnak adatot.")));
    return std::nullopt;
}

// Reached only when refusal() had nothing against the head, so the method is GET or HEAD, or POST
// for a press. For HEAD the HTTP layer itself leaves out the body, which is why most pages need
// not know the method.
MHD_Result WebDaemon::answer(MHD_Connection *connection, const char *url, const char *method) {
    const std::string_view path = originPath(url);
    if (path == "/")
        return queue(connection, HttpAnswer::html(MHD_HTTP_OK, boardPage));
    if (path == "/qr.svg")
        return queue(connection, qrAnswer());
    // The stream has to know about HEAD: opening one would take up a viewer's place for a request
    // that wants only the header lines.
    if (path == "/events")
        return answerStream(connection, std::string_view(method) == MHD_HTTP_METHOD_HEAD);
    if (path == "/stats" || path == "/stats.csv" || path == "/city")
        return answerStatistics(connection, path == "/stats.csv", path == "/city");
    if (path == "/announcement")
        return queue(connection, answerAnnouncement(connection));
    if (path == "/ticket" || path == "/ticket.json")
        return answerTicket(connection, path == "/ticket.json");
    // refusal() has turned away kiosk paths when there is no KioskDoor, so answerKiosk() uses
    // `kiosk` without a null test.
    if (isKioskPath(path))
        return answerKiosk(connection, path);
    return queue(connection,
                 HttpAnswer::message(MHD_HTTP_NOT_FOUND, QStringLiteral("Nincs ilyen oldal"),
                                     QString::fromUtf8(url)));
}

HttpAnswer WebDaemon::qrAnswer() const {
    if (qrCode.isEmpty())
        return HttpAnswer::message(MHD_HTTP_NOT_FOUND, QStringLiteral("Nincs QR-kód"),
                                   QStringLiteral("A web.ini nem ad meg ticketpage címet."));
    // The address changes only with web.ini and a restart: a board may keep it an hour.
    HttpAnswer code{MHD_HTTP_OK, QByteArrayLiteral("image/svg+xml"), qrCode, {}};
    code.cacheControl = QByteArrayLiteral("max-age=3600");
    return code;
}

MHD_Result WebDaemon::answerStream(MHD_Connection *connection, bool head) {
    const QByteArray type = QByteArrayLiteral("text/event-stream; charset=utf-8");
    if (head)
        return queue(connection, HttpAnswer{MHD_HTTP_OK, type, {}, {}});
    MHD_Response *response = streams.open(connection, peerAddress(connection));
    if (!response)
        return queue(connection,
                     HttpAnswer::message(MHD_HTTP_SERVICE_UNAVAILABLE,
                                         QStringLiteral("Túl sok kijelző"),
                                         QStringLiteral("Túl sok böngésző figyeli a hívásokat.")));
    // The queue takes its own reference to the response, so the one held here is given up right
    // after, whether queueing succeeded or not.
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
}

MHD_Result WebDaemon::answerStatistics(MHD_Connection *connection, bool csv, bool city) {
    // Without "date" the day is today by the server's clock. A "date" that is present but empty
    // goes to the parser instead.
    const char *dateText = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "date");
    std::optional<QDate> day = QDate::currentDate();
    if (dateText)
        day = parseDayParameter(QString::fromUtf8(dateText));
    // The day can only be missing after a parse, so dateText is not null where the message quotes
    // it.
    if (!day)
        return queue(connection,
                     HttpAnswer::message(MHD_HTTP_BAD_REQUEST, QStringLiteral("Hibás dátum"),
                                         QStringLiteral("Nem dátum (ÉÉÉÉ-HH-NN): ") +
                                             QString::fromUtf8(dateText)));
    const std::optional<HttpAnswer> now =
        city ? desk.takeCity(connection, *day) : desk.take(connection, *day, csv, currentNames());
    if (now)
        return queue(connection, *now);
    // Nothing is queued yet: the desk has the request, and onRequest() collects the answer when it
    // is called again for this connection.
    return MHD_YES;
}

// Reads the samples on this thread: the calling never waits for the disk.
HttpAnswer WebDaemon::answerAnnouncement(MHD_Connection *connection) const {
    return announcementAnswer(
        MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "ticket"),
        MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "counter"), samples.paths(),
        limits.announcementBytes);
}

MHD_Result WebDaemon::answerTicket(MHD_Connection *connection, bool json) {
    const QString text = queryText(connection, "n");
    // Only the page has a form to offer; /ticket.json with an empty "n" goes on to the parser.
    if (!json && text.isEmpty())
        return queue(connection, HttpAnswer::html(MHD_HTTP_OK, ticketFormPage()));
    const std::optional<quint16> ticket = parseTicketParameter(text);
    const QString identityText = queryText(connection, "id");
    const std::optional<QString> identity = parseIdentityParameter(identityText);
    if (!ticket || !identity) {
        // The number is judged first. "n=17" with a bad id names the id; a bad "n" is named
        // whatever the id is.
        const QString why = ticket ? QStringLiteral("Nem jegyazonosító: ") + identityText
                                   : QStringLiteral("Nem sorszám (1–999): ") + text;
        return queue(connection, json
                                     ? HttpAnswer::message(MHD_HTTP_BAD_REQUEST,
                                                           QStringLiteral("Hibás sorszám"), why)
                                     : HttpAnswer::html(MHD_HTTP_BAD_REQUEST, ticketFormPage(why)));
    }
    if (!json)
        return queue(connection, HttpAnswer::html(MHD_HTTP_OK, ticketPage(*ticket, *identity)));
    TicketSnapshot snapshot;
    {
        // The lock covers only the copy, so writing the JSON does not hold up the clock thread in
        // publishTickets(). It is released before currentNames() takes the other mutex; the two
        // are never held together.
        const std::lock_guard lock(ticketsMutex);
        snapshot = tickets;
    }
    return queue(connection, HttpAnswer{MHD_HTTP_OK,
                                        QByteArrayLiteral("application/json"),
                                        ticketJson(snapshot, *ticket, *identity, currentNames(),
                                                   snapshot.nowMs()),
                                        {}});
}

MHD_Result WebDaemon::answerKiosk(MHD_Connection *connection, std::string_view path) {
    if (path == "/kiosk")
        return queue(connection,
                     HttpAnswer::html(MHD_HTTP_OK, kioskPage(currentNames(), !qrCode.isEmpty())));
    if (path == kioskPress) {
        // An answer that is ready at once is sent now. Otherwise the request stays open, and
        // onRequest() finds it through kiosk->asked().
        if (const std::optional<HttpAnswer> now = kiosk->press(connection, peerAddress(connection)))
            return queue(connection, *now);
        return MHD_YES;
    }
    if (path == "/kiosk/qr.svg") {
        const std::optional<quint16> ticket = parseTicketParameter(queryText(connection, "n"));
        const std::optional<QString> identity = parseIdentityParameter(queryText(connection, "id"));
        // An empty qrCode means there is no phone page to point to. A missing id is refused too,
        // though /ticket accepts one: this code must lead to one particular ticket.
        if (qrCode.isEmpty() || !ticket || !identity || identity->isEmpty())
            return queue(connection,
                         HttpAnswer::message(MHD_HTTP_NOT_FOUND, QStringLiteral("Nincs QR-kód"),
                                             QStringLiteral("Nincs ilyen jegy.")));
        return queue(connection, HttpAnswer{MHD_HTTP_OK,
                                            QByteArrayLiteral("image/svg+xml"),
                                            qrSvg(KioskPresses::phonePageOf(ticketPageAddress,
                                                                            *ticket, *identity)),
                                            {}});
    }
    // The view need not end in a NUL, so its length is passed along.
    return queue(connection,
                 HttpAnswer::message(MHD_HTTP_NOT_FOUND, QStringLiteral("Nincs ilyen oldal"),
                                     QString::fromUtf8(path.data(), qsizetype(path.size()))));
}
