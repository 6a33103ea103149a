// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/tickethistory.h"

#include "common/codepage.h"
#include "common/consoletext.h"
#include "server/core/commlog.h"
#include "server/core/folderidentity.h"
#include "server/core/queues.h"
#include "server/history/daystatesaver.h"
#include "server/history/historydatabase.h"
#include "server/history/historydayevents.h"
#include "server/history/historyintegrity.h"
#include "server/history/historywriter.h"

#include <algorithm>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {
qint16 small(int value) {
    return qint16(value);
}
} // namespace

// Opens nothing: beginRun() reads the stores and starts the day state saver and the writer. From
// then on push() hands each event to the replay, the day state and the outbox, in that order.
TicketHistory::TicketHistory(const QString &workdir, CommLog &commlog, QObject *parent)
    : QObject(parent), commlog(commlog), folder(workdir),
      file(QDir(workdir).filePath(QString::fromLatin1(historydatabase::fileName))) {}

// The writer goes first, because stopWriter() asks the day state saver what it has saved before it
// calls leftover events lost. After endRun() both calls return at once.
TicketHistory::~TicketHistory() {
    stopWriter(1000);
    stopDayState();
}

// What a start found of the office day in the two stores.
struct TicketHistory::StoresOfTheDay {
    // The office day's events of the file, in their order.
    QList<HistoryItem> fileEvents;
    // The day states found, of whichever day: beginRun() takes the office day's events from them,
    // unfiledEvents() those of earlier days.
    QList<DayState> states;
    // Events of earlier days that only a day state kept, in the order of their identities.
    QList<HistoryItem> unfiled;
    // The highest place in the sequence either store knows, of any day.
    qint64 highestSeq = 0;
    // The run the next run continues: the one that began the office day (0: none yet).
    qint64 dayRun = 0;
};

namespace {
// The events of `candidates` that `filed` lacks, each once, in their order.
QList<HistoryItem> missingFrom(const QList<HistoryItem> &filed,
                               const QList<HistoryItem> &candidates) {
    // Grows as events are taken, so one that two day states hold is added once: with 1 and 2
    // filed, the candidates 2, 3, 3 give just 3.
    QSet<EventId> known;
    for (const HistoryItem &event : filed)
        known.insert(event.uid);
    QList<HistoryItem> missing;
    for (const HistoryItem &event : candidates)
        if (!known.contains(event.uid)) {
            known.insert(event.uid);
            missing.append(event);
        }
    return missing;
}

void sortByIdentity(QList<HistoryItem> &events) {
    std::sort(events.begin(), events.end(),
              [](const HistoryItem &a, const HistoryItem &b) { return a.uid < b.uid; });
}

// The events of days before `officeDay` that the day states hold and the file `db` lacks
// (all of them when it can't be read), each once, in the order of their identities.
QList<HistoryItem> unfiledEvents(const QList<DayState> &states, QDate officeDay,
                                 const QSqlDatabase &db) {
    // Grouped by day so that the file is read once for each day, however many states hold events
    // of it.
    QMap<QDate, QList<HistoryItem>> byDay;
    for (const DayState &state : states) {
        if (state.day < officeDay)
            byDay[state.day] += state.events;
        // A state of the office day can still carry unfiled events of earlier days, so each is
        // sorted by its own day and not by the state's.
        for (const HistoryItem &event : state.unfiled)
            if (event.officeDay() < officeDay)
                byDay[event.officeDay()].append(event);
    }
    QList<HistoryItem> unfiled;
    for (auto day = byDay.cbegin(); day != byDay.cend(); ++day) {
        QList<HistoryItem> filed;
        QString error;
        if (db.isOpen())
            historydayevents::read(db, day.key(), filed, error);
        unfiled += missingFrom(filed, day.value());
    }
    sortByIdentity(unfiled);
    return unfiled;
}
} // namespace

// Starts a run, also when one is already going. The order matters: the old writer stops, the file
// is checked, the day state stops, both stores are read and merged, and the replay and the
// numbering are set up before the new threads start. Gives the queues to resume, or nothing for a
// new day or when the office day has no events.
std::optional<DayQueues> TicketHistory::beginRun(bool newDay) {
    // The check below may move the file aside, so the old writer must have closed its connection
    // first.
    stopWriter(stopWriteMs);
    const HistoryDamage damage = checkHistoryFile(file, clock());
    if (damage.found) {
        const QString line =
            damage.movedTo.isEmpty()
                ? QStringLiteral("JEGYTÖRTÉNET: %1 sérült (%2), és nem sikerült félretenni: %3")
                      .arg(file, damage.detail, damage.error)
                : QStringLiteral("JEGYTÖRTÉNET: %1 sérült volt (%2); félretéve: %3, az "
                                 "olvasható %4 esemény egy új fájlba került")
                      .arg(file, damage.detail, damage.movedTo)
                      .arg(damage.keptEvents);
        report(line);
        // The calling starts all the same: the operator reads it when he comes.
        Q_EMIT notice(damage.movedTo.isEmpty()
                          ? QStringLiteral("A jegytörténet (%1) sérült, és nem sikerült "
                                           "félretenni: %2")
                                .arg(file, damage.error)
                          : QStringLiteral("A jegytörténet (%1) sérült volt. A sérült fájl "
                                           "félretéve: %2. Az olvasható %3 esemény átkerült "
                                           "egy új fájlba.")
                                .arg(file, damage.movedTo)
                                .arg(damage.keptEvents));
    }
    // Stopped after the writer, whose stop asks it what is saved, and before readStores() reads
    // the day states.
    stopDayState();
    const StoresOfTheDay stores = readStores();
    // Every event either store knows, each once: the file's, then what only a day state
    // kept (a deleted, damaged, read-only, newer or restored history file misses it).
    QList<HistoryItem> inDayStates;
    for (const DayState &state : stores.states)
        if (state.day == officeDay)
            inDayStates += state.events;
    const QList<HistoryItem> onlyInDayState = missingFrom(stores.fileEvents, inDayStates);
    QList<HistoryItem> events = stores.fileEvents + onlyInDayState;
    // Events only a day state had were appended at the end, though they may belong between the
    // file's. The replay and last() below need the merged order.
    sortByIdentity(events);
    if (!onlyInDayState.isEmpty())
        report(QStringLiteral("JEGYTÖRTÉNET: a nap %1 eseménye csak a napi állapotban volt meg; "
                              "a központ beírja őket ide: %2")
                   .arg(onlyInDayState.size())
                   .arg(file));
    replay = DayReplay::of(events);
    origin = QUuid::createUuid();
    // Goes on above whatever any store has seen, of any day: with 120 the highest place known and
    // the day's last event at 118, the next event gets 121. The new origin keeps this run's
    // identities apart from those of earlier runs.
    nextSeq = std::max(stores.highestSeq, events.isEmpty() ? 0 : events.last().uid.seq) + 1;
    lastMs = replay.lastMs();
    // Provisional ids count down, one for each run; the writer maps them to the rows the file
    // gives.
    run = nextProvisionalRun--;
    // Must follow the setting of `nextSeq`, from which the day state learns how far it reaches.
    startDayState(events, stores.unfiled);
    startWriter();
    if (!stores.unfiled.isEmpty())
        report(QStringLiteral("JEGYTÖRTÉNET: korábbi napok %1 eseménye csak a napi állapotban "
                              "volt meg; a központ beírja őket ide: %2")
                   .arg(stores.unfiled.size())
                   .arg(file));
    // These go straight to the outbox and not through push(): they have their identities and are
    // already in the replay and the day state, so push() would number and count them a second
    // time.
    for (const HistoryItem &event : stores.unfiled + onlyInDayState)
        outbox.push(event);
    // A run that begins a day links to itself; a later one links to the run that began it, so with
    // `dayRun` 7 the new run links to 7.
    startRun(newDay || stores.dayRun == 0 ? run : stores.dayRun);
    // The file is to agree with the day before the calling starts, so that the next start
    // finds the same day whichever store it reads; a file that refuses them does not hold
    // the start up.
    QDeadlineTimer catchingUp(stopWriteMs / 2);
    const bool onlyInDayStates = !onlyInDayState.isEmpty() || !stores.unfiled.isEmpty();
    // The short waits let the writer's health be looked at between them. The loop ends when the
    // outbox is empty, a write has failed or half of `stopWriteMs` is over; what is left stays in
    // the outbox for the writer.
    while (onlyInDayStates && !flush(20) && writer->healthy() && !catchingUp.hasExpired())
        ;
    if (onlyInDayStates && outbox.waiting() > 0)
        report(QStringLiteral("JEGYTÖRTÉNET: %1 még nem fogadta be a csak a napi állapotban "
                              "meglévő eseményeket; a központ a hívás közben újra megpróbálja")
                   .arg(file));
    if (newDay) {
        push(stampedItem(HistoryItem::Kind::NewDay, 0, {}));
        return std::nullopt;
    }
    if (events.isEmpty() || replay.day() != officeDay)
        return std::nullopt;
    return replay.queuesToResume();
}

// Starts the saver with the whole day as its first state; later events reach it one at a time
// through push().
void TicketHistory::startDayState(const QList<HistoryItem> &events,
                                  const QList<HistoryItem> &unfiled) {
    dayStateSaver = std::make_unique<DayStateSaver>(folder);
    connect(dayStateSaver.get(), &DayStateSaver::placeChanged, this,
            &TicketHistory::onDayStatePlace);
    connect(dayStateSaver.get(), &DayStateSaver::saved, this, &TicketHistory::eventsWritten);
    // Taken as working until onDayStatePlace() hears that no place can be written.
    dayStateSaving = true;
    dayStateSaver->start();
    DayState state;
    state.folder = folderIdentity(folder);
    state.day = officeDay;
    state.events = events;
    state.unfiled = unfiled;
    state.clock = reading;
    // A day with no events yet still covers every earlier day's.
    dayStateSaver->begin(state, nextSeq - 1);
}

// The signals are connected before the thread starts, so an early failure is not missed. They are
// queued to this object's thread, which is why stopWriter() has to deliver the last ones by hand.
void TicketHistory::startWriter() {
    writer = std::make_unique<HistoryWriter>(file, outbox);
    connect(writer.get(), &HistoryWriter::failureStarted, this, &TicketHistory::onWriteFailing);
    connect(writer.get(), &HistoryWriter::failureEnded, this, &TicketHistory::onWritingAgain);
    connect(writer.get(), &HistoryWriter::batchWritten, this, &TicketHistory::eventsWritten);
    connect(writer.get(), &HistoryWriter::fileReplaced, this, &TicketHistory::onFileReplaced);
    writer->start();
}

void TicketHistory::stopDayState() {
    if (!dayStateSaver)
        return;
    dayStateSaver.reset();
    // Reports already queued outlive the saver. Delivered here, a late one can't change
    // `dayStateSaving` after startDayState() has set it for the next saver.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

// Settles the office day step by step: from the clock, then the day states, then the file. The
// events of earlier days are picked out last, since what counts as earlier depends on the final
// day.
TicketHistory::StoresOfTheDay TicketHistory::readStores() {
    StoresOfTheDay stores;
    QStringList problems;
    stores.states = DayStateSaver::readAll(folder, problems);
    for (const QString &problem : problems)
        report(QStringLiteral("JEGYTÖRTÉNET: ") + problem);
    // The latest reading any state kept goes on in this boot.
    reading.reset();
    // Starts below zero so that a state whose highest place is 0 can still give its reading.
    qint64 readingSeq = -1;
    for (const DayState &state : stores.states)
        if (state.clock && state.highestSeq() > readingSeq) {
            reading = state.clock;
            readingSeq = state.highestSeq();
        }
    // Cleared before the clock is first reckoned, so that a clock still ahead is reported again in
    // this run.
    clockAhead = false;
    const QDate clockDay = reckoned(clock()).date();
    officeDay = clockDay;
    for (const DayState &state : stores.states) {
        // The day never goes back: with the clock on the 9th and a state of the 10th, the office
        // day is the 10th.
        officeDay = std::max(officeDay, state.day);
        stores.highestSeq = std::max(stores.highestSeq, state.highestSeq());
    }
    const QString name = QStringLiteral("history-restore");
    QString error;
    bool read = false;
    // A file deleted between runs was cleared: it gets the office day's events alone.
    const bool fileWasThere = QFileInfo::exists(file);
    {
        QSqlDatabase db = historydatabase::open(file, name, false, error);
        if (!db.isOpen() && QFileInfo::exists(file)) {
            // A folder that can't be written still gives back what the file holds.
            db = QSqlDatabase();
            historydatabase::close(name);
            db = historydatabase::open(file, name, true, error);
        }
        if (db.isOpen()) {
            // Must come before the events are read, since it can still raise the day they are read
            // for.
            officeDay = std::max(officeDay, historydayevents::latestDay(db));
            stores.highestSeq = std::max(stores.highestSeq, historydayevents::highestSeq(db));
            stores.dayRun = historydayevents::latestChain(db);
            orderlyBefore = historydayevents::endedOrderly(db);
            read = historydayevents::read(db, officeDay, stores.fileEvents, error);
        }
        if (fileWasThere)
            stores.unfiled = unfiledEvents(stores.states, officeDay, read ? db : QSqlDatabase());
    }
    historydatabase::close(name);
    if (officeDay > clockDay)
        report(QStringLiteral("JEGYTÖRTÉNET: az óra dátuma (%1) korábbi a már látott %2 "
                              "napnál; a nap %2 napként folytatódik")
                   .arg(clockDay.toString(Qt::ISODate), officeDay.toString(Qt::ISODate)));
    if (!read && QFileInfo::exists(file))
        report(QStringLiteral("JEGYTÖRTÉNET: nem olvasható: %1: %2 (a nap csak a napi "
                              "állapotból jön vissza)")
                   .arg(file, error));
    return stores;
}

// Uses the id in `run`, so the caller sets that first.
void TicketHistory::startRun(qint64 base) {
    HistoryItem start;
    start.kind = HistoryItem::Kind::RunStarted;
    start.id = run;
    start.link = base;
    start.at = clock();
    push(start);
}

// Changes runs without stopping the threads. The outbox keeps the order, so the old run's end is
// pushed under its own id before `run` changes, and the NewDay event comes after the start of the
// run it belongs to. The origin and the numbering go on.
void TicketHistory::startNewDay() {
    HistoryItem end;
    end.kind = HistoryItem::Kind::RunEnded;
    end.run = run;
    end.at = clock();
    push(end);
    run = nextProvisionalRun--;
    startRun(run);
    push(stampedItem(HistoryItem::Kind::NewDay, 0, {}));
}

// Does nothing without a writer, so a second call records no second end.
void TicketHistory::endRun() {
    if (!writer)
        return;
    HistoryItem end;
    end.kind = HistoryItem::Kind::RunEnded;
    end.run = run;
    end.at = clock();
    push(end);
    // The day state is saved to the end first: when it holds every event, a history that
    // refuses them does not hold up the stop, since the next start writes them.
    if (dayStateSaver) {
        dayStateSaver->stop();
        dayStateSaver->wait();
    }
    // With `nextSeq` at 51 the last event is 50: a day state saved through 50 gives the writer no
    // extra time against a refusing disk, one saved through 49 gives it `stopWriteMs`. The saver
    // must still exist here and in stopWriter(), so it goes last.
    stopWriter(dayStateSaver && dayStateSaver->savedThrough() >= nextSeq - 1 ? 0 : stopWriteMs);
    stopDayState();
}

void TicketHistory::stopWriter(int giveUpMs) {
    if (!writer)
        return;
    // Set before the outbox stops, since the writer may need the limit as soon as it sees the
    // stop.
    writer->setGiveUpAfter(giveUpMs);
    outbox.stop();
    writer->wait();
    writer.reset();
    // The writer's last reports come before the word on what it could not write.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Counts both what the writer left behind and what a full outbox turned away.
    const int unwrittenEvents = outbox.waiting() + outbox.dropped();
    // What the day state keeps is written at the next start; only what neither store
    // took is lost.
    if (unwrittenEvents > 0 && dayStateKeeps() && dayStateSaver->savedThrough() >= nextSeq - 1)
        report(QStringLiteral("JEGYTÖRTÉNET: %1 eseményt nem sikerült beírni ide: %2; a napi "
                              "állapot megőrzi őket, és a következő indítás beírja őket a fájlba")
                   .arg(unwrittenEvents)
                   .arg(file));
    else if (unwrittenEvents > 0)
        report(QStringLiteral("JEGYTÖRTÉNET: %1 eseményt nem sikerült beírni ide: %2, elvesztek")
                   .arg(unwrittenEvents)
                   .arg(file));
    // The next beginRun() works out afresh what the file lacks and pushes it, so leftovers would
    // come twice.
    outbox.clear();
}

bool TicketHistory::flush(int ms) {
    return outbox.waitEmpty(ms);
}

// Fills in what the events share, but no identity: push() gives that. `at` keeps the clock's own
// time, while `day` and `ms` come from the reckoned one and never go back.
HistoryItem TicketHistory::stampedItem(HistoryItem::Kind kind, quint16 ticket, EventId issue) {
    HistoryItem item;
    item.kind = kind;
    item.run = run;
    item.ticket = ticket;
    item.issue = issue;
    item.at = clock();
    const QDateTime time = reckoned(item.at);
    officeDay = std::max(officeDay, time.date());
    item.day = officeDay;
    // A clock set back must not make a wait negative: until it catches up, events count
    // from the latest one.
    item.ms = time.toMSecsSinceEpoch();
    // With the latest event at 10000 ms and this one at 7000, a step of 3 seconds is reported and
    // the event gets 10000. `lastMs` stays there until the time reaches it again, and
    // `clockBehind` keeps the events between from being reported too.
    if (item.ms < lastMs) {
        if (!clockBehind) {
            ++clockStepsBack;
            report(QStringLiteral("JEGYTÖRTÉNET: az óra %1 másodpercet visszaugrott (ebben a "
                                  "futásban %2. alkalommal); a várakozási idők a legutóbbi "
                                  "eseménytől számítanak, amíg az óra utol nem éri")
                       .arg((lastMs - item.ms) / 1000)
                       .arg(clockStepsBack));
        }
        clockBehind = true;
        item.ms = lastMs;
    } else {
        clockBehind = false;
        lastMs = item.ms;
    }
    return item;
}

// Moves `reading` on as well as giving the time, and push() saves that reading with the event. The
// result is the reckoned time, not the clock's. A clock ahead by more than `clockSlackMs` is
// reported when that begins and when it ends, not at each event between.
QDateTime TicketHistory::reckoned(const QDateTime &wall) {
    reading = reckonTime(reading, wall.toMSecsSinceEpoch(), bootTime ? bootTime() : BootTime{});
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(reading->ms);
    const bool ahead = wall.toMSecsSinceEpoch() - reading->ms > clockSlackMs;
    if (ahead && !clockAhead)
        report(QStringLiteral("JEGYTÖRTÉNET: az óra (%1) %2 perccel előbbre jár annál, amit "
                              "a gép indulása óta járó óra a legutóbbi esemény óta mér (%3); "
                              "a központ a mért idő szerint halad, amíg az órát be nem "
                              "állítják")
                   .arg(wall.toString(Qt::ISODate))
                   .arg(time.secsTo(wall) / 60)
                   .arg(time.toString(Qt::ISODate)));
    else if (!ahead && clockAhead)
        report(QStringLiteral("JEGYTÖRTÉNET: az óra (%1) újra egyezik a gép indulása óta járó "
                              "órával")
                   .arg(wall.toString(Qt::ISODate)));
    clockAhead = ahead;
    return time;
}

// Gives the outbox's sequence number, or 0 when the outbox did not take the record. A record that
// is no event goes to the outbox alone, without an identity.
quint64 TicketHistory::push(HistoryItem item) {
    if (item.isEvent()) {
        item.uid = {origin, nextSeq++};
        // An issued event is its own issue; later events of the ticket link to this identity.
        if (item.kind == HistoryItem::Kind::Issued)
            item.issue = item.uid;
        // The replay and the day state come before the outbox, so an event that a full outbox
        // turns away is still known to both.
        replay.apply(item);
        if (dayStateSaver)
            dayStateSaver->append(item, *reading);
    }
    const quint64 sequence = outbox.push(item);
    if (sequence == 0 && !overflowReported) {
        overflowReported = true;
        report(QStringLiteral("JEGYTÖRTÉNET: %1 esemény vár erre: %2; a további eseményeket a "
                              "központ nem őrzi meg")
                   .arg(HistoryOutbox::capacity)
                   .arg(file));
    }
    // Kept even with sequence 0, which issuedWritten() never counts as being in the file.
    if (item.kind == HistoryItem::Kind::Issued)
        unwritten.push_back({item.uid.seq, sequence});
    return sequence;
}

// The token is the event's place in the sequence. It is 0 when neither store works, and
// issuedWritten() answers true to that, so nobody waits for a disk that refuses.
quint64 TicketHistory::recordIssued(quint16 ticket, quint8 queue, quint16 ahead, bool sent) {
    HistoryItem item = stampedItem(HistoryItem::Kind::Issued, ticket, {});
    item.queue = queue;
    item.ahead = small(ahead);
    item.sent = sent;
    push(item);
    return historyKeeps() || dayStateKeeps() ? quint64(unwritten.back().seq) : 0;
}

// Drops the issues that are kept from the front, then compares the token with the first one left:
// with 5, 6 and 7 waiting and 5 now kept, token 5 gives true and 6 gives false.
bool TicketHistory::issuedWritten(quint64 token) {
    // Each store keeps events in their order: what is durable goes from the front.
    while (!unwritten.empty() &&
           keptByEveryStore(unwritten.front().seq,
                            unwritten.front().outboxSequence != 0 &&
                                outbox.isWritten(unwritten.front().outboxSequence)))
        unwritten.pop_front();
    if (token != 0 && !unwritten.empty() && qint64(token) >= unwritten.front().seq)
        return false;
    // Lets printedUnwritten() speak again the next time the disk falls behind.
    slowDiskReported = false;
    return true;
}

bool TicketHistory::keptByEveryStore(qint64 seq, bool inFile) const {
    // A store that fails is not waited for: it would only add its time-out to every
    // ticket. While both work, both are: either may be gone at the next start (a history
    // file deleted, a backup of it copied back).
    const bool inDayState = dayStateSaver && dayStateSaver->savedThrough() >= seq;
    // With both working, both must hold the event; with one failing, the other decides; with
    // neither working the answer is true.
    return (inFile || !historyKeeps()) && (inDayState || !dayStateKeeps());
}

// Asks about the last event numbered, and takes an empty outbox to mean that the file has
// everything.
bool TicketHistory::durable() const {
    return keptByEveryStore(nextSeq - 1, outbox.waiting() == 0);
}

bool TicketHistory::historyKeeps() const {
    return writer && writer->healthy();
}

bool TicketHistory::dayStateKeeps() const {
    return dayStateSaver && dayStateSaving;
}

// Silent after the first ticket until issuedWritten() finds the disk has caught up.
void TicketHistory::printedUnwritten(quint16 ticket) {
    if (slowDiskReported)
        return;
    slowDiskReported = true;
    report(QStringLiteral(
               "JEGYTÖRTÉNET: %1 nem fogadta be időben a(z) %2. sorszám kiadását; a jegy "
               "azelőtt került nyomtatásra, hogy a lemezen lett volna (egyszer szól, amíg a "
               "lemez újra lépést nem tart)")
               .arg(file)
               .arg(ticket));
}

// A queue number out of range stands for a ticket taken from the counter's own queue. The issue is
// looked up before push() applies the take to the replay, which could change the answer.
void TicketHistory::recordTaken(quint16 ticket, quint8 counter, quint8 remaining, quint8 queue) {
    if (queue >= Queues::queueCount)
        queue = counter;
    HistoryItem item =
        stampedItem(HistoryItem::Kind::Taken, ticket, replay.takenIssue(ticket, queue));
    item.queue = queue;
    item.counter = counter;
    item.remaining = remaining;
    push(item);
}

void TicketHistory::recordCalled(quint16 ticket, quint8 counter, quint8 remaining, quint8 queue) {
    // A queue out of range means the ticket waited in none: the call then links to the number's
    // latest issue, and the item's queue is left unset.
    const bool waited = queue < Queues::queueCount;
    HistoryItem item =
        stampedItem(HistoryItem::Kind::Called, ticket,
                    waited ? replay.takenIssue(ticket, queue) : replay.latestIssue(ticket));
    if (waited)
        item.queue = queue;
    item.counter = counter;
    item.remaining = remaining;
    push(item);
}

// Like an announcement or a deletion, this links to the issue of the ticket's call, so it stays
// with that ticket even if the number has been issued again since.
void TicketHistory::recordRepeated(quint16 ticket, quint8 counter, quint8 remaining) {
    HistoryItem item = stampedItem(HistoryItem::Kind::Repeated, ticket, replay.callIssue(ticket));
    item.counter = counter;
    item.remaining = remaining;
    push(item);
}

void TicketHistory::recordAnnounced(quint16 ticket, quint8 counter, bool sent, quint8 remaining) {
    HistoryItem item = stampedItem(HistoryItem::Kind::Announced, ticket, replay.callIssue(ticket));
    item.counter = counter;
    item.sent = sent;
    item.remaining = remaining;
    push(item);
}

void TicketHistory::recordDeleted(quint16 ticket, quint8 counter) {
    HistoryItem item = stampedItem(HistoryItem::Kind::Deleted, ticket, replay.callIssue(ticket));
    item.counter = counter;
    push(item);
}

void TicketHistory::recordTransferred(quint16 ticket, quint8 counter, quint8 queue) {
    HistoryItem item =
        stampedItem(HistoryItem::Kind::Transferred, ticket, replay.latestIssue(ticket));
    item.counter = counter;
    item.queue = queue;
    push(item);
}

// Only reports. historyKeeps() asks the writer itself, so it can know of the failure before this
// queued call arrives.
void TicketHistory::onWriteFailing(const QString &why, int waiting) {
    report(QStringLiteral("JEGYTÖRTÉNET: nem írható: %1: %2; %3 esemény vár a memóriában, "
                          "a központ újra megpróbálja (a hívás folytatódik)")
               .arg(file, why)
               .arg(waiting));
}

void TicketHistory::onWritingAgain(int written) {
    report(QStringLiteral("JEGYTÖRTÉNET: %1 újra írható; a várakozó %2 esemény beírva")
               .arg(file)
               .arg(written));
}

// The number of events kept is told only when there is no error; the place of a file moved aside
// is told either way.
void TicketHistory::onFileReplaced(int keptEvents, const QString &movedAside,
                                   const QString &error) {
    QString line =
        QStringLiteral("JEGYTÖRTÉNET: %1 futás közben törlődött vagy kicserélődött; ").arg(file);
    if (error.isEmpty())
        line +=
            QStringLiteral("az ott kezdett új fájl a nap %1 eseményét tartalmazza").arg(keptEvents);
    else
        line += QStringLiteral("nem sikerült új fájlt kezdeni a nap eseményeivel: %1").arg(error);
    if (!movedAside.isEmpty())
        line += QStringLiteral(" (az ott talált fájl félretéve: %1)").arg(movedAside);
    report(line);
}

void TicketHistory::onDayStatePlace(const QString &path, const QString &why) {
    // An empty path means no place could be written: from then on keptByEveryStore() does not wait
    // for the day state, until a later report names a path again.
    dayStateSaving = !path.isEmpty();
    const QStringList places = DayStateSaver::places(folder);
    // The choice goes by position: the work folder is first in the list of places, and the one
    // that a reboot empties is last.
    if (path.isEmpty())
        report(QStringLiteral("JEGYTÖRTÉNET: a nap sorszámozása nem menthető (%1); egy "
                              "váratlan leállás utáni indítás nem biztos, hogy ismeri a mai "
                              "utolsó sorszámokat")
                   .arg(why));
    else if (path == places.first())
        report(QStringLiteral("JEGYTÖRTÉNET: a nap sorszámozása újra ide kerül: %1").arg(path));
    else if (path == places.last())
        report(QStringLiteral("JEGYTÖRTÉNET: sem a munkamappa, sem a felhasználó állapotmappája "
                              "nem írható (%1); a nap sorszámozása itt marad meg: %2, amelyet "
                              "egy újraindítás megtalál, de a gép újraindítása elveszít: a "
                              "közben nyomtatott sorszámok a gép újraindítása után újra "
                              "kiadódhatnak")
                   .arg(why, path));
    else
        report(QStringLiteral("JEGYTÖRTÉNET: a munkamappa nem írható (%1); a nap "
                              "sorszámozása ide kerül: %2")
                   .arg(why, path));
}

// The log takes the line in the code page, the console stream the text itself.
void TicketHistory::report(const QString &line) {
    commlog.append(toCodepage(line));
    ConsoleStream(stderr) << line << '\n';
}
