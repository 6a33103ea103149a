// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/central/centralshipper.h"

#include "server/central/centralbacklog.h"
#include "server/central/centraldatabase.h"
#include "server/central/daycheck.h"
#include "server/central/shipmentbatch.h"
#include "server/history/historydatabase.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// The loop in run() connects to the centre when needed, ships one round and sleeps; a failed round
// drops the connection and waits as the backoff tells. A round opens the history file afresh and
// hands it to shipFile(), which sends what lies after the mark and compares whole days at a slower
// pace. Queries to the centre run under the stall watch, and failure() picks the words when one
// fails. Other threads talk to the loop through atomics and `woken`, which wakeLock guards.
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

// The highest row id of the file; 0 when it holds none.
qint64 highestId(const QSqlDatabase &local) {
    QSqlQuery query(local);
    return query.exec(QStringLiteral("SELECT coalesce(max(id), 0) FROM events")) && query.next()
               ? query.value(0).toLongLong()
               : 0;
}

// The identity of the file's row `id`; empty when there is no such row.
ShipmentBatch::Identity rowIdentity(const QSqlDatabase &local, qint64 id) {
    QSqlQuery query(local);
    query.prepare(QStringLiteral("SELECT %1 FROM events e WHERE e.id = ?")
                      .arg(historydatabase::identityColumns(local, historydatabase::formatOf(local),
                                                            QStringLiteral("e"))));
    query.addBindValue(id);
    if (!query.exec() || !query.next())
        return {};
    return {query.value(0).toString(), query.value(1).toLongLong()};
}

QString errorOf(const QSqlQuery &query) {
    return centraldatabase::reason(query.lastError());
}
} // namespace

// The object's address makes both connection names unique in the process, as Qt finds connections
// by name. `mark` is read from `folder`, so `folder` must stay declared before it.
CentralShipper::CentralShipper(const QString &historyPath, const CentralConfig &config,
                               QObject *parent, int firstRetryMs, int recentCheckMs)
    : QThread(parent), historyPath(historyPath), config(config),
      centralName(QStringLiteral("central-%1").arg(quintptr(this), 0, 16)),
      localName(QStringLiteral("central-history-%1").arg(quintptr(this), 0, 16)),
      backoff(firstRetryMs, longestRetryMs), watch(config.times.stallMs()),
      folder(QFileInfo(historyPath).absolutePath()), recentCheckMs(recentCheckMs),
      mark(ShippedMark::read(folder)) {}

CentralShipper::~CentralShipper() {
    // The thread must end before the members it uses are destroyed, and before clear(), or a late
    // setWaiting() would publish a count again. A negative time waits without limit.
    stop(-1);
    centralbacklog::clear();
}

void CentralShipper::setWaiting(qint64 events) {
    waitingEvents = events;
    // Whether the centre answers is taken from the backoff, so run() has to tell the backoff of a
    // success or failure before it calls this.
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
        // sleep() tests `stopping` and begins to wait under this lock. Taking it before the
        // wake-up keeps a stop from falling between the two and being slept through.
        const QMutexLocker lock(&wakeLock);
        wakeUp.wakeAll();
    }
    return wait(QDeadlineTimer(ms));
}

void CentralShipper::sleep(int ms, bool wakeable) {
    const QMutexLocker lock(&wakeLock);
    const QDeadlineTimer until(ms);
    // The condition is tested again after each wake-up, as a wait may end early. `woken` outlasts
    // a wake() that comes while a round is running, so the next wakeable sleep returns at once. A
    // sleep between retries ignores the flag but leaves it set: new events don't hasten a retry
    // and aren't forgotten.
    while (!stopping && !(wakeable && woken) && !until.hasExpired())
        wakeUp.wait(&wakeLock, until);
    if (wakeable)
        woken = false;
}

QString CentralShipper::failure(const QString &driverReason) const {
    // After the watch has cut a connection, the driver's words would describe the broken
    // connection and not the silence that led to it.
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
        // An open connection is kept from round to round; connectCentral() runs just when there is
        // none.
        if ((connected || connectCentral(error)) && shipRound(error) == Round::Idle) {
            // succeeded() comes before setWaiting(), which publishes what the backoff says.
            // ended() is told whether nothing waits any more, so the good news can be held until
            // the backlog is gone.
            backoff.succeeded();
            setWaiting(waitingEvents);
            if (backoff.ended(waitingEvents == 0))
                Q_EMIT said(QStringLiteral("A városi adatbázis %1 s után újra elérhető: a "
                                           "várakozó %2 esemény most átment")
                                .arg(backoff.lastedMs() / 1000)
                                .arg(mostWaited));
            sleep(idleWaitMs, true);
            continue;
        }
        // Dropping the connection makes the next attempt log in anew, and connectCentral() then
        // clears `checkedAll`, so the first round after an outage checks the file's days from the
        // beginning.
        disconnectCentral();
        const RetryBackoff::Failure failed = backoff.failed();
        countWaiting();
        setWaiting(waitingEvents);
        // The peak starts over with each outage: with 40 events waiting at its start, then 312,
        // then 200, the closing message names 312. An unknown count of -1 is held at 0.
        mostWaited = std::max<qint64>(failed.starts ? 0 : mostWaited, waitingEvents);
        if (failed.starts)
            Q_EMIT said(
                QStringLiteral("A városi adatbázis nem érhető el, elutasít vagy nem válaszol "
                               "(%1): %2 esemény vár; a küldés legfeljebb %3 másodpercenként "
                               "újra próbálkozik")
                    .arg(error)
                    .arg(std::max<qint64>(waitingEvents, 0))
                    .arg(longestRetryMs / 1000));
        sleep(failed.waitMs, false);
    }
    // Done here, at the end of the thread's own work, because a Qt database connection belongs to
    // the thread that made it.
    disconnectCentral();
}

bool CentralShipper::connectCentral(QString &error) {
    if (!checkLogin(error)) {
        error = failure(error);
        // By now checkLogin()'s database handle and query are gone, as they should be before the
        // connection is closed under its name.
        historydatabase::close(centralName);
        return false;
    }
    checkedAll = false;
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
    // The empty name is tested first, so without a name= line the statement isn't run and the
    // login still passes.
    if (config.name.isEmpty() || query.exec())
        return true;
    error = errorOf(query);
    return false;
}

void CentralShipper::disconnectCentral() {
    connected = false;
    historydatabase::close(centralName);
}

bool CentralShipper::centralAnswers(QString &error) {
    const QSqlDatabase central = QSqlDatabase::database(centralName, false);
    const StallWatch::Armed armed(watch, central);
    QSqlQuery query(central);
    // The question goes to the events table itself, so a lock that blocks reading it is noticed
    // too; a query that names no table would miss that.
    query.prepare(QStringLiteral("SELECT count(*) FROM calling.events WHERE office = ? AND "
                                 "day = CAST(? AS date)"));
    query.addBindValue(config.office);
    query.addBindValue(QDate::currentDate().toString(Qt::ISODate));
    if (query.exec())
        return true;
    error = failure(errorOf(query));
    return false;
}

CentralShipper::Round CentralShipper::shipRound(QString &error) {
    // The file is opened afresh for every round: it may have been replaced, and a file
    // read while no writer had it open is read as unchangeable.
    bool shipped = true;
    {
        QString localError;
        const QSqlDatabase local = historydatabase::open(historyPath, localName, true, localError);
        // A file that can't be opened or has no identity leaves `shipped` true: the trouble is on
        // this side, so it isn't counted as an outage of the centre.
        const QString identity = local.isOpen() ? historydatabase::identityOf(local) : QString();
        if (!identity.isEmpty())
            shipped = shipFile(local, identity, error);
    }
    // Closed outside the block, once `local` has gone out of scope.
    historydatabase::close(localName);
    if (shipped && sinceContact.hasExpired(config.times.checkEveryMs())) {
        // An idle connection is tried: a centre that hangs, or holds the events locked,
        // is found without waiting for the next event.
        shipped = centralAnswers(error);
        sinceContact.start();
    }
    return shipped ? Round::Idle : Round::CentralFailed;
}

bool CentralShipper::shipFile(const QSqlDatabase &local, const QString &identity, QString &error) {
    // A mark holds only while the file's identity matches and its row still is the recorded event.
    // If the mark names row 500 and a restored copy ends at row 450, rowIdentity() comes back
    // empty, differs from the recorded event, and the mark is dropped. A mark with id 0 has no row
    // to compare.
    if (mark &&
        (mark->file != identity || (mark->id > 0 && rowIdentity(local, mark->id) != mark->event))) {
        // Another file, or the same one copied back from a backup: its ids name other
        // events now. Every day is checked instead.
        mark.reset();
        checkedAll = false;
    }
    if (mark && !shipAfterMark(local, error))
        return false;
    if (checkedAll && !sinceDaysChecked.hasExpired(recentCheckMs))
        return true;
    // The bound is taken before the days are checked. Events written meanwhile get higher ids, and
    // without an earlier mark the new one starts at this bound, so the last shipAfterMark() picks
    // them up.
    const qint64 upToId = highestId(local);
    // The null date stands for all days; later checks on the same connection take today and the
    // six days before it.
    const QDate from = checkedAll ? QDate::currentDate().addDays(-6) : QDate();
    if (!checkDays(local, from, upToId, error))
        return false;
    checkedAll = true;
    sinceDaysChecked.start();
    if (!mark) {
        mark = ShippedMark{identity, upToId, rowIdentity(local, upToId)};
        mark->write(folder);
    }
    return shipAfterMark(local, error);
}

bool CentralShipper::sendWatched(ShipmentBatch &batch, QString &error) {
    QSqlDatabase central = QSqlDatabase::database(centralName, false);
    bool sent = false;
    {
        const StallWatch::Armed armed(watch, central);
        sent = batch.send(central, config.office, error);
    }
    if (!sent)
        error = failure(error);
    return sent;
}

bool CentralShipper::shipAfterMark(const QSqlDatabase &local, QString &error) {
    QSqlDatabase central = QSqlDatabase::database(centralName, false);
    ShipmentBatch batch;
    QString localError;
    while (!stopping) {
        // A local read error leaves the mark where it is, so a later round reads the same events
        // again.
        if (!batch.readAfter(local, mark->id, batchSize, localError))
            return true;
        // An unmoved last id means nothing was left to read: 12000 waiting events go as batches of
        // 5000, 5000 and 2000, and the fourth read ends the loop.
        if (batch.lastId() == mark->id) {
            setWaiting(0);
            return true;
        }
        if (!sendWatched(batch, error))
            return false;
        sinceContact.start();
        if (batch.skipped() > 0)
            Q_EMIT said(QStringLiteral("A városi adatbázis: a jegytörténet %1 eseménye "
                                       "olvasható dátum vagy idő nélkül nem ment át")
                            .arg(batch.skipped()));
        // The mark moves only after the batch has been sent. If the program ends between the two,
        // the batch goes out again, which the centre's key on the event's identity absorbs. Id and
        // event change together because shipFile() compares them as a pair.
        mark->id = batch.lastId();
        mark->event = batch.lastIdentity();
        mark->write(folder);
        setWaiting(eventsAfter(local, mark->id));
    }
    return true;
}

bool CentralShipper::checkDays(const QSqlDatabase &local, QDate from, qint64 upToId,
                               QString &error) {
    QString localError;
    const std::optional<daycheck::Days> office =
        daycheck::localDays(local, from, upToId, localError);
    if (!office || office->empty())
        return true;
    QSqlDatabase central = QSqlDatabase::database(centralName, false);
    // Each round trip is watched on its own. A month at a time: a year of the office's rows is more
    // than the centre should digest within one statement's time.
    daycheck::Days centre;
    // Each range ends 30 days after `first` and the next begins at 31, so they neither overlap nor
    // leave a gap: 1 to 31 January, then 1 February to 3 March in a common year.
    for (QDate first = office->begin()->first; first <= office->rbegin()->first;
         first = first.addDays(31)) {
        std::optional<daycheck::Days> month;
        {
            const StallWatch::Armed armed(watch, central);
            month = daycheck::centralDays(central, config.office, first, first.addDays(30), error);
        }
        if (!month) {
            error = failure(error);
            return false;
        }
        centre.insert(month->begin(), month->end());
    }
    qint64 sentAgain = 0;
    QStringList repaired;
    for (const auto &[day, held] : *office) {
        const auto found = centre.find(day);
        // Equal days cost no further query; the centre's identities are fetched just for a day
        // that is absent there or differs.
        if (found != centre.end() && found->second == held)
            continue;
        std::optional<QSet<ShipmentBatch::Identity>> present;
        {
            const StallWatch::Armed armed(watch, central);
            present = daycheck::centralIdentities(central, config.office, day, error);
        }
        if (!present) {
            error = failure(error);
            return false;
        }
        ShipmentBatch batch;
        // `after` carries the last row read into the next batch of the same day, and a read that
        // doesn't move it ends the day.
        qint64 after = 0;
        const qint64 before = sentAgain;
        while (!stopping &&
               batch.readDay(local, day, after, upToId, *present, batchSize, localError) &&
               batch.lastId() != after) {
            if (!sendWatched(batch, error))
                return false;
            sentAgain += batch.size();
            after = batch.lastId();
        }
        // A day can differ with nothing to send, for instance when the centre holds more of it
        // than the office does; such a day isn't listed as repaired.
        if (sentAgain > before)
            repaired << day.toString(Qt::ISODate);
    }
    if (sentAgain > 0)
        Q_EMIT said(
            QStringLiteral("A városi adatbázisból hiányzott %1 esemény (%2: %3): újra elküldve")
                .arg(sentAgain)
                .arg(repaired.size() == 1 ? QStringLiteral("egy nap")
                                          : QStringLiteral("%1 nap").arg(repaired.size()))
                .arg(repaired.join(QStringLiteral(", "))));
    return true;
}

void CentralShipper::countWaiting() {
    {
        QString error;
        const QSqlDatabase local = historydatabase::open(historyPath, localName, true, error);
        // If the file can't be read now, the last known count stands.
        const QString identity = local.isOpen() ? historydatabase::identityOf(local) : QString();
        if (!identity.isEmpty())
            // Without a mark of this file the centre has confirmed none of its events.
            setWaiting(eventsAfter(local, mark && mark->file == identity ? mark->id : 0));
    }
    historydatabase::close(localName);
}
