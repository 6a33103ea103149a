// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/central/centralshipper.h"

#include "server/central/centralbacklog.h"
#include "server/central/centraldatabase.h"
#include "server/central/shipmentbatch.h"
#include "server/history/historydatabase.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

namespace {
constexpr int batchSize = 5000;
// Committed events wake the shipper; this is only the longest it sleeps without them.
constexpr int idleWaitMs = 1000;

// Events in the file after `id`; -1 when they can't be counted.
qint64 eventsAfter(const QSqlDatabase &local, qint64 id) {
    QSqlQuery count(local);
    count.prepare(QStringLiteral("SELECT count(*) FROM events WHERE id > ?"));
    count.addBindValue(id);
    return count.exec() && count.next() ? count.value(0).toLongLong() : -1;
}

QString errorOf(const QSqlQuery &query) {
    return centraldatabase::reason(query.lastError());
}
} // namespace

CentralShipper::CentralShipper(const QString &historyPath, const CentralConfig &config,
                               QObject *parent, int firstRetryMs)
    : QThread(parent), historyPath(historyPath), config(config),
      centralName(QStringLiteral("central-%1").arg(quintptr(this), 0, 16)),
      localName(QStringLiteral("central-history-%1").arg(quintptr(this), 0, 16)),
      backoff(firstRetryMs, longestRetryMs), watch(config.times.stallMs()) {}

CentralShipper::~CentralShipper() {
    stop(-1);
    centralbacklog::clear();
}

void CentralShipper::setWaiting(qint64 events) {
    waitingEvents = events;
    centralbacklog::publish(events, !backoff.failing());
}

void CentralShipper::wake() {
    const QMutexLocker lock(&wakeLock);
    woken = true;
    wakeUp.wakeAll();
}

bool CentralShipper::stop(int ms) {
    stopping = true;
    {
        const QMutexLocker lock(&wakeLock);
        wakeUp.wakeAll();
    }
    return wait(QDeadlineTimer(ms));
}

void CentralShipper::sleep(int ms, bool wakeable) {
    const QMutexLocker lock(&wakeLock);
    const QDeadlineTimer until(ms);
    while (!stopping && !(wakeable && woken) && !until.hasExpired())
        wakeUp.wait(&wakeLock, until);
    if (wakeable)
        woken = false;
}

QString CentralShipper::failure(const QString &driverReason) const {
    if (watch.cut())
        return config.times.noAnswer();
    return driverReason;
}

void CentralShipper::run() {
    centralbacklog::publish(waitingEvents, true);
    // The most events that waited during the outage being reported.
    qint64 mostWaited = 0;
    while (!stopping) {
        QString error;
        if ((connected || connectCentral(error)) && shipRound(error) == Round::Idle) {
            backoff.succeeded();
            setWaiting(waitingEvents);
            if (backoff.ended(waitingEvents == 0))
                Q_EMIT said(QStringLiteral("Central database reachable again after %1 s: %2 "
                                           "events waited and are shipped now")
                                .arg(backoff.lastedMs() / 1000)
                                .arg(mostWaited));
            sleep(idleWaitMs, true);
            continue;
        }
        disconnectCentral();
        const RetryBackoff::Failure failed = backoff.failed();
        countWaiting();
        setWaiting(waitingEvents);
        mostWaited = std::max<qint64>(failed.starts ? 0 : mostWaited, waitingEvents);
        if (failed.starts)
            Q_EMIT said(
                QStringLiteral("Central database not reachable, refusing or not answering (%1): "
                               "%2 events wait; shipping tries again, at most %3 s apart")
                    .arg(error)
                    .arg(std::max<qint64>(waitingEvents, 0))
                    .arg(longestRetryMs / 1000));
        sleep(failed.waitMs, false);
    }
    disconnectCentral();
}

bool CentralShipper::connectCentral(QString &error) {
    if (!checkLogin(error)) {
        error = failure(error);
        historydatabase::close(centralName);
        return false;
    }
    resume.clear();
    connected = true;
    sinceContact.start();
    return true;
}

bool CentralShipper::checkLogin(QString &error) {
    QSqlDatabase db =
        centraldatabase::open(config.connection, centralName, config.times, watch, error);
    if (!db.isOpen())
        return false;
    const StallWatch::Armed armed(watch, db);
    // The login must be this office's: rows of another office would be refused anyway,
    // and a clear word here saves guessing.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT calling.my_office()")) || !query.next()) {
        error = errorOf(query);
        return false;
    }
    if (query.value(0).toString() != config.office) {
        error = QStringLiteral("the login %1 ships the office \"%2\", not \"%3\" as central.ini "
                               "says")
                    .arg(config.connection.value(QStringLiteral("user")), query.value(0).toString(),
                         config.office);
        return false;
    }
    query.prepare(QStringLiteral("SELECT calling.name_office(?)"));
    query.addBindValue(config.name);
    if (config.name.isEmpty() || query.exec())
        return true;
    error = errorOf(query);
    return false;
}

void CentralShipper::disconnectCentral() {
    connected = false;
    historydatabase::close(centralName);
}

std::optional<qint64> CentralShipper::resumePoint(const QString &identity, QString &error) {
    if (const auto known = resume.constFind(identity); known != resume.constEnd())
        return *known;
    const QSqlDatabase central = QSqlDatabase::database(centralName, false);
    const StallWatch::Armed armed(watch, central);
    QSqlQuery query(central);
    query.prepare(QStringLiteral("SELECT coalesce(max(id), 0) FROM calling.events "
                                 "WHERE office = ? AND file = ?"));
    query.addBindValue(config.office);
    query.addBindValue(identity);
    if (!query.exec() || !query.next()) {
        error = failure(errorOf(query));
        return std::nullopt;
    }
    const qint64 point = query.value(0).toLongLong();
    resume.insert(identity, point);
    sinceContact.start();
    return point;
}

CentralShipper::Round CentralShipper::shipRound(QString &error) {
    // The file is opened afresh for every round: it may have been replaced, and a file
    // read while no writer had it open is read as unchangeable.
    Round round = Round::Idle;
    // An idle connection is tried by asking the resume point again: a centre that hangs,
    // or holds the events locked, is found without waiting for the next event, and rows
    // the centre lost meanwhile are sent again.
    if (sinceContact.hasExpired(config.times.checkEveryMs()))
        resume.clear();
    {
        QString localError;
        const QSqlDatabase local = historydatabase::open(historyPath, localName, true, localError);
        const QString identity = local.isOpen() ? historydatabase::identityOf(local) : QString();
        if (!identity.isEmpty()) {
            QSqlDatabase central = QSqlDatabase::database(centralName, false);
            ShipmentBatch batch;
            while (!stopping) {
                const std::optional<qint64> after = resumePoint(identity, error);
                if (!after) {
                    round = Round::CentralFailed;
                    break;
                }
                if (!batch.read(local, *after, batchSize, localError))
                    break;
                if (batch.lastId() == *after) {
                    setWaiting(0);
                    break;
                }
                bool sent = false;
                {
                    const StallWatch::Armed armed(watch, central);
                    sent = batch.send(central, config.office, identity, error);
                }
                if (!sent) {
                    error = failure(error);
                    round = Round::CentralFailed;
                    break;
                }
                sinceContact.start();
                if (batch.skipped() > 0)
                    Q_EMIT said(QStringLiteral("Central database: %1 events of the history with "
                                               "no readable date or time were not shipped")
                                    .arg(batch.skipped()));
                resume.insert(identity, batch.lastId());
                setWaiting(eventsAfter(local, batch.lastId()));
            }
        }
    }
    historydatabase::close(localName);
    return round;
}

void CentralShipper::countWaiting() {
    {
        QString error;
        const QSqlDatabase local = historydatabase::open(historyPath, localName, true, error);
        const QString identity = local.isOpen() ? historydatabase::identityOf(local) : QString();
        if (!identity.isEmpty())
            setWaiting(eventsAfter(local, resume.value(identity, 0)));
    }
    historydatabase::close(localName);
}
