// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/statisticsdesk.h"

#include "server/central/cityreportsource.h"
#include "server/web/citypage.h"
#include "server/web/dayfigures.h"
#include "server/web/statspage.h"

#include <malloc.h>
#include <microhttpd.h>
#include <QFileInfo>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// Runs on the desk's reader thread, without the lock. A history that cannot be read is told
// differently: the page has its own text for it, while the CSV gives way to a 503 message with the
// reader's error.
HttpAnswer statisticsAnswer(const QString &historyPath, QDate day, bool csv,
                            const OfficeNames &names) {
    if (!csv)
        return HttpAnswer::html(MHD_HTTP_OK, statsPage(readDayFigures(historyPath, day), names));
    QString error;
    if (const std::optional<QByteArray> events = readEventsCsv(historyPath, day, error)) {
        const QByteArray disposition = QByteArrayLiteral("attachment; filename=\"tickets-") +
                                       day.toString(Qt::ISODate).toLatin1() +
                                       QByteArrayLiteral(".csv\"");
        return {MHD_HTTP_OK,
                QByteArrayLiteral("text/csv; charset=utf-8"),
                *events,
                {{QByteArrayLiteral("Content-Disposition"), disposition}}};
    }
    return HttpAnswer::message(MHD_HTTP_SERVICE_UNAVAILABLE,
                               QStringLiteral("A nyilvántartás nem olvasható"), error);
}
} // namespace

// Serves each refusal of the desk: a full line, a stopped desk and a request without an answer.
// Retry-After tells the client to wait 5 seconds.
HttpAnswer StatisticsDesk::busyAnswer() {
    HttpAnswer answer = HttpAnswer::message(
        MHD_HTTP_SERVICE_UNAVAILABLE, QStringLiteral("A statisztika most foglalt"),
        QStringLiteral("Sokan kérik egyszerre; néhány másodperc múlva próbálja újra."));
    answer.headers.append({QByteArrayLiteral("Retry-After"), QByteArrayLiteral("5")});
    return answer;
}

// The two QObjects have no work of their own: moved to their threads, they are the addresses to
// which requests are posted, and each thread's event loop runs these one after another. The
// lowered priority is set by a call posted to the reader, because on Linux it applies to the
// thread id given, so the HTTP and city threads keep theirs.
StatisticsDesk::StatisticsDesk(const WebLimits &limits, const QString &historyPath)
    : limits(limits), historyPath(historyPath), reader(std::make_unique<QObject>()),
      cityReader(std::make_unique<QObject>()) {
    thread.setObjectName(QStringLiteral("web statistics"));
    reader->moveToThread(&thread);
    thread.start();
    cityThread.setObjectName(QStringLiteral("web city"));
    // The direct connection made next runs its lambda on the thread that emits finished(), the
    // city thread itself; it must be in place before that thread starts.
    cityReader->moveToThread(&cityThread);
    // The shared connection to the city's database ends on the thread that used it.
    QObject::connect(
        &cityThread, &QThread::finished, cityReader.get(), [this] { citySource.reset(); },
        Qt::DirectConnection);
    cityThread.start();
    // Background work: when the processors are busy the calling goes first.
    QMetaObject::invokeMethod(reader.get(), [] { ::setpriority(PRIO_PROCESS, ::gettid(), 10); });
}

StatisticsDesk::~StatisticsDesk() {
    close();
}

// Drops what has grown older than `shared` before it searches, so whatever is found is fresh
// enough. The caller must hold the mutex, as both the HTTP thread and the reader thread use the
// list.
std::optional<HttpAnswer> StatisticsDesk::madeRecently(QDate day, bool csv) {
    const Clock::time_point now = Clock::now();
    recent.remove_if([now](const Made &made) { return now - made.at > shared; });
    for (const Made &made : recent)
        if (made.day == day && made.csv == csv)
            return made.answer;
    return std::nullopt;
}

HttpAnswer StatisticsDesk::make(QDate day, bool csv, const OfficeNames &names) {
    {
        // Looked up again, because the same page may have been made while this request waited: of
        // three queued requests for one day the first reads the history, and the other two copy
        // its answer if they get their turn within 5 seconds.
        const std::lock_guard lock(mutex);
        if (std::optional<HttpAnswer> made = madeRecently(day, csv))
            return *made;
    }
    // Made outside the lock, so a long read does not hold up the HTTP thread in take().
    HttpAnswer answer = statisticsAnswer(historyPath, day, csv, names);
    // Failures are not kept, so the next request tries again. The age counts from the end of the
    // making, and a fifth answer pushes out the oldest.
    if (answer.status == MHD_HTTP_OK) {
        const std::lock_guard lock(mutex);
        recent.push_front({day, csv, Clock::now(), answer});
        if (recent.size() > 4)
            recent.pop_back();
    }
    return answer;
}

std::optional<HttpAnswer> StatisticsDesk::take(MHD_Connection *connection, QDate day, bool csv,
                                               const OfficeNames &names) {
    {
        const std::lock_guard lock(mutex);
        // Once stopped, even a fresh answer is passed over, and queueRequest() refuses the request
        // with 503.
        if (!requests.stopped())
            if (std::optional<HttpAnswer> made = madeRecently(day, csv))
                return made;
    }
    // The names are captured by value: the job runs after this call has returned, when the
    // caller's object may be gone.
    return queueRequest(connection, reader.get(),
                        [this, day, csv, names] { return make(day, csv, names); });
}

std::optional<HttpAnswer> StatisticsDesk::takeCity(MHD_Connection *connection, QDate day) {
    return queueRequest(connection, cityReader.get(), [this, day] {
        // Created by the first request, on the city thread, and kept for the later ones. Only that
        // thread touches it, so it needs no lock.
        if (!citySource)
            citySource = std::make_unique<CityReportSource>();
        // The page gets the folder of the history file, not the file.
        return cityPageAnswer(QFileInfo(historyPath).absolutePath(), day, *citySource);
    });
}

std::optional<HttpAnswer> StatisticsDesk::queueRequest(MHD_Connection *connection, QObject *maker,
                                                       std::function<HttpAnswer()> make) {
    // The maker tells which of the two lines the request joins.
    const bool city = maker == cityReader.get();
    {
        const std::lock_guard lock(mutex);
        // `requests` holds both lines, so the office's own is the difference: of 10 requests with
        // 3 for the city, 7 count here. An answer that is ready but not yet taken still counts.
        const qsizetype sameLine = city ? qsizetype(cityRequests.size())
                                        : requests.size() - qsizetype(cityRequests.size());
        if (sameLine >= limits.waitingStatistics)
            return busyAnswer();
        if (city)
            cityRequests.insert(connection);
    }
    // Refused because the desk stopped; the entry made above must go again, or it would go on
    // counting in the city's line.
    if (!requests.suspend(connection)) {
        const std::lock_guard lock(mutex);
        cityRequests.erase(connection);
        return busyAnswer();
    }
    // Posted only after the suspend, which enters the connection in `requests`: finish() drops an
    // answer whose connection it does not find there. For the same reason a connection forgotten
    // meanwhile is not resumed, though its page is still made.
    QMetaObject::invokeMethod(
        maker,
        [this, connection, make = std::move(make)] {
            requests.finish(connection, make());
            // A large day takes megabytes for a moment; give them back to the system.
            ::malloc_trim(0);
        },
        Qt::QueuedConnection);
    return std::nullopt;
}

bool StatisticsDesk::asked(MHD_Connection *connection) const {
    return requests.asked(connection);
}

// The request leaves both collections, which frees its place in the line.
HttpAnswer StatisticsDesk::takeAnswer(MHD_Connection *connection) {
    {
        const std::lock_guard lock(mutex);
        cityRequests.erase(connection);
    }
    return requests.take(connection).value_or(busyAnswer());
}

// Both entries must go: one left behind would keep taking up a place and would hold a pointer to
// an ended connection.
void StatisticsDesk::forget(MHD_Connection *connection) {
    requests.forget(connection);
    const std::lock_guard lock(mutex);
    cityRequests.erase(connection);
}

void StatisticsDesk::stop() {
    requests.stop(busyAnswer());
}

// Stopping first answers the connections whose jobs will not run any more. Both threads are told
// to quit before either is waited for, so they wind down side by side; the job being run is
// finished first. The readers are deleted only after their threads have ended, along with the jobs
// still queued for them. After an earlier stop() no connection is touched here, and a second
// close(), as from the destructor, finds nothing left to do.
void StatisticsDesk::close() {
    stop();
    thread.quit();
    cityThread.quit();
    thread.wait();
    cityThread.wait();
    reader.reset();
    cityReader.reset();
}
