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

HttpAnswer StatisticsDesk::busyAnswer() {
    HttpAnswer answer = HttpAnswer::message(
        MHD_HTTP_SERVICE_UNAVAILABLE, QStringLiteral("A statisztika most foglalt"),
        QStringLiteral("Sokan kérik egyszerre; néhány másodperc múlva próbálja újra."));
    answer.headers.append({QByteArrayLiteral("Retry-After"), QByteArrayLiteral("5")});
    return answer;
}

StatisticsDesk::StatisticsDesk(const WebLimits &limits, const QString &historyPath)
    : limits(limits), historyPath(historyPath), reader(std::make_unique<QObject>()),
      cityReader(std::make_unique<QObject>()) {
    thread.setObjectName(QStringLiteral("web statistics"));
    reader->moveToThread(&thread);
    thread.start();
    cityThread.setObjectName(QStringLiteral("web city"));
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
        const std::lock_guard lock(mutex);
        if (std::optional<HttpAnswer> made = madeRecently(day, csv))
            return *made;
    }
    HttpAnswer answer = statisticsAnswer(historyPath, day, csv, names);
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
        if (!stopped)
            if (std::optional<HttpAnswer> made = madeRecently(day, csv))
                return made;
    }
    return queueRequest(connection, reader.get(),
                        [this, day, csv, names] { return make(day, csv, names); });
}

std::optional<HttpAnswer> StatisticsDesk::takeCity(MHD_Connection *connection, QDate day) {
    return queueRequest(connection, cityReader.get(), [this, day] {
        if (!citySource)
            citySource = std::make_unique<CityReportSource>();
        return cityPageAnswer(QFileInfo(historyPath).absolutePath(), day, *citySource);
    });
}

std::optional<HttpAnswer> StatisticsDesk::queueRequest(MHD_Connection *connection, QObject *maker,
                                                       std::function<HttpAnswer()> make) {
    {
        const std::lock_guard lock(mutex);
        const bool city = maker == cityReader.get();
        const qsizetype sameLine =
            city ? cityRequests.size() : qsizetype(requests.size() - cityRequests.size());
        if (stopped || sameLine >= limits.waitingStatistics)
            return busyAnswer();
        requests.emplace(connection, std::nullopt);
        if (city)
            cityRequests.insert(connection);
    }
    // Suspended before the request goes, so its answer can never wake it too early.
    MHD_suspend_connection(connection);
    QMetaObject::invokeMethod(
        maker,
        [this, connection, make = std::move(make)] {
            finish(connection, make());
            // A large day takes megabytes for a moment; give them back to the system.
            ::malloc_trim(0);
        },
        Qt::QueuedConnection);
    return std::nullopt;
}

void StatisticsDesk::finish(MHD_Connection *connection, HttpAnswer answer) {
    {
        const std::lock_guard lock(mutex);
        const auto found = requests.find(connection);
        if (stopped || found == requests.end())
            return;
        found->second = std::move(answer);
    }
    MHD_resume_connection(connection);
}

bool StatisticsDesk::asked(MHD_Connection *connection) const {
    const std::lock_guard lock(mutex);
    return requests.contains(connection);
}

HttpAnswer StatisticsDesk::takeAnswer(MHD_Connection *connection) {
    const std::lock_guard lock(mutex);
    const auto found = requests.find(connection);
    std::optional<HttpAnswer> answer;
    if (found != requests.end()) {
        answer = std::move(found->second);
        requests.erase(found);
    }
    cityRequests.erase(connection);
    return answer ? *answer : busyAnswer();
}

void StatisticsDesk::forget(MHD_Connection *connection) {
    const std::lock_guard lock(mutex);
    requests.erase(connection);
    cityRequests.erase(connection);
}

void StatisticsDesk::stop() {
    std::list<MHD_Connection *> waiting;
    {
        const std::lock_guard lock(mutex);
        if (stopped)
            return;
        stopped = true;
        for (auto &[connection, answer] : requests) {
            if (!answer) {
                answer = busyAnswer();
                waiting.push_back(connection);
            }
        }
    }
    for (MHD_Connection *connection : waiting)
        MHD_resume_connection(connection);
}

void StatisticsDesk::close() {
    stop();
    thread.quit();
    cityThread.quit();
    thread.wait();
    cityThread.wait();
    reader.reset();
    cityReader.reset();
}
