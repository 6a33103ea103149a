// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/tickethistory.h"

#include "common/codepage.h"
#include "common/consoletext.h"
#include "server/core/commlog.h"
#include "server/core/folderidentity.h"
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

TicketHistory::TicketHistory(const QString &workdir, CommLog &commlog, QObject *parent)
    : QObject(parent), commlog(commlog), folder(workdir),
      file(QDir(workdir).filePath(QString::fromLatin1(historydatabase::fileName))) {}

TicketHistory::~TicketHistory() {
    stopWriter(1000);
    stopDayState();
}

// What a start found of the office day in the two stores.
struct TicketHistory::StoresOfTheDay {
    // The office day's events of the file, in their order.
    QList<HistoryItem> fileEvents;
    QList<DayState> states;
    // The highest place in the sequence either store knows, of any day.
    qint64 highestSeq = 0;
    // The run the next run continues: the one that began the office day (0: none yet).
    qint64 dayRun = 0;
};

std::optional<DayQueues> TicketHistory::beginRun(bool newDay) {
    stopWriter(stopWriteMs);
    const HistoryDamage damage = checkHistoryFile(file, clock());
    if (damage.found) {
        const QString line =
            damage.movedTo.isEmpty()
                ? QStringLiteral("HISTORY: %1 is damaged (%2) and could not be moved aside: %3")
                      .arg(file, damage.detail, damage.error)
                : QStringLiteral("HISTORY: %1 was damaged (%2); moved aside as %3, %4 events "
                                 "that could be read kept in a new file")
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
    stopDayState();
    const StoresOfTheDay stores = readStores();
    // Every event either store knows, each once: the file's, then what only a day state
    // kept (a deleted, damaged, read-only, newer or restored history file misses it).
    QSet<EventId> known;
    QList<HistoryItem> events = stores.fileEvents;
    for (const HistoryItem &event : events)
        known.insert(event.uid);
    QList<HistoryItem> onlyInDayState;
    for (const DayState &state : stores.states) {
        if (state.day != officeDay)
            continue;
        for (const HistoryItem &event : state.events)
            if (!known.contains(event.uid)) {
                known.insert(event.uid);
                onlyInDayState.append(event);
            }
    }
    events += onlyInDayState;
    std::sort(events.begin(), events.end(),
              [](const HistoryItem &a, const HistoryItem &b) { return a.uid < b.uid; });
    if (!onlyInDayState.isEmpty())
        report(QStringLiteral("HISTORY: %1 events of the day were kept only in the day state; "
                              "they are written into %2")
                   .arg(onlyInDayState.size())
                   .arg(file));
    replay = DayReplay::of(events);
    origin = QUuid::createUuid();
    nextSeq = std::max(stores.highestSeq, events.isEmpty() ? 0 : events.last().uid.seq) + 1;
    lastMs = replay.lastMs();
    run = nextProvisionalRun--;
    startDayState(events);
    startWriter();
    for (const HistoryItem &event : onlyInDayState)
        outbox.push(event);
    startRun(newDay || stores.dayRun == 0 ? run : stores.dayRun);
    // The file is to agree with the day before the calling starts, so that the next start
    // finds the same day whichever store it reads; a file that refuses them does not hold
    // the start up.
    QDeadlineTimer catchingUp(stopWriteMs / 2);
    while (!onlyInDayState.isEmpty() && !flush(20) && writer->healthy() && !catchingUp.hasExpired())
        ;
    if (!onlyInDayState.isEmpty() && outbox.waiting() > 0)
        report(QStringLiteral("HISTORY: %1 could not take the events kept only in the day "
                              "state yet; they are tried again while the calling goes on")
                   .arg(file));
    if (newDay) {
        push(stampedItem(HistoryItem::Kind::NewDay, 0, {}));
        return std::nullopt;
    }
    if (events.isEmpty() || replay.day() != officeDay)
        return std::nullopt;
    return replay.queuesToResume();
}

void TicketHistory::startDayState(const QList<HistoryItem> &events) {
    dayStateSaver = std::make_unique<DayStateSaver>(folder);
    connect(dayStateSaver.get(), &DayStateSaver::placeChanged, this,
            &TicketHistory::onDayStatePlace);
    connect(dayStateSaver.get(), &DayStateSaver::saved, this, &TicketHistory::eventsWritten);
    dayStateSaving = true;
    dayStateSaver->start();
    DayState state;
    state.folder = folderIdentity(folder);
    state.day = officeDay;
    state.events = events;
    state.clock = reading;
    // A day with no events yet still covers every earlier day's.
    dayStateSaver->begin(state, nextSeq - 1);
}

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
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

TicketHistory::StoresOfTheDay TicketHistory::readStores() {
    StoresOfTheDay stores;
    QStringList problems;
    stores.states = DayStateSaver::readAll(folder, problems);
    for (const QString &problem : problems)
        report(QStringLiteral("HISTORY: ") + problem);
    // The latest reading any state kept goes on in this boot.
    reading.reset();
    qint64 readingSeq = -1;
    for (const DayState &state : stores.states)
        if (state.clock && state.highestSeq() > readingSeq) {
            reading = state.clock;
            readingSeq = state.highestSeq();
        }
    clockAhead = false;
    const QDate clockDay = reckoned(clock()).date();
    officeDay = clockDay;
    for (const DayState &state : stores.states) {
        officeDay = std::max(officeDay, state.day);
        stores.highestSeq = std::max(stores.highestSeq, state.highestSeq());
    }
    const QString name = QStringLiteral("history-restore");
    QString error;
    bool read = false;
    {
        QSqlDatabase db = historydatabase::open(file, name, false, error);
        if (!db.isOpen() && QFileInfo::exists(file)) {
            // A folder that can't be written still gives back what the file holds.
            db = QSqlDatabase();
            historydatabase::close(name);
            db = historydatabase::open(file, name, true, error);
        }
        if (db.isOpen()) {
            officeDay = std::max(officeDay, historydayevents::latestDay(db));
            stores.highestSeq = std::max(stores.highestSeq, historydayevents::highestSeq(db));
            stores.dayRun = historydayevents::latestChain(db);
            orderlyBefore = historydayevents::endedOrderly(db);
            read = historydayevents::read(db, officeDay, stores.fileEvents, error);
        }
    }
    historydatabase::close(name);
    if (officeDay > clockDay)
        report(QStringLiteral("HISTORY: the clock's date %1 is behind the office day %2 "
                              "already seen; the day goes on as %2")
                   .arg(clockDay.toString(Qt::ISODate), officeDay.toString(Qt::ISODate)));
    if (!read && QFileInfo::exists(file))
        report(QStringLiteral("HISTORY: cannot read %1: %2 (the day comes from the day state "
                              "alone)")
                   .arg(file, error));
    return stores;
}

void TicketHistory::startRun(qint64 base) {
    HistoryItem start;
    start.kind = HistoryItem::Kind::RunStarted;
    start.id = run;
    start.link = base;
    start.at = clock();
    push(start);
}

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
    stopWriter(dayStateSaver && dayStateSaver->savedThrough() >= nextSeq - 1 ? 0 : stopWriteMs);
    stopDayState();
}

void TicketHistory::stopWriter(int giveUpMs) {
    if (!writer)
        return;
    writer->setGiveUpAfter(giveUpMs);
    outbox.stop();
    writer->wait();
    writer.reset();
    // The writer's last reports come before the word on what it could not write.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    const int unwrittenEvents = outbox.waiting() + outbox.dropped();
    // What the day state keeps is written at the next start; only what neither store
    // took is lost.
    if (unwrittenEvents > 0 && dayStateKeeps() && dayStateSaver->savedThrough() >= nextSeq - 1)
        report(QStringLiteral("HISTORY: %1 events could not be written to %2; the day state "
                              "keeps them, and the next start writes them into the file")
                   .arg(unwrittenEvents)
                   .arg(file));
    else if (unwrittenEvents > 0)
        report(QStringLiteral("HISTORY: %1 events could not be written to %2 and are lost")
                   .arg(unwrittenEvents)
                   .arg(file));
    outbox.clear();
}

bool TicketHistory::flush(int ms) {
    return outbox.waitEmpty(ms);
}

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
    if (item.ms < lastMs) {
        if (!clockBehind) {
            ++clockStepsBack;
            report(QStringLiteral("HISTORY: the clock went back %1 s (%2 times in this run); "
                                  "waits count from the last event until it catches up")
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

QDateTime TicketHistory::reckoned(const QDateTime &wall) {
    reading = reckonTime(reading, wall.toMSecsSinceEpoch(), bootTime ? bootTime() : BootTime{});
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(reading->ms);
    const bool ahead = wall.toMSecsSinceEpoch() - reading->ms > clockSlackMs;
    if (ahead && !clockAhead)
        report(QStringLiteral("HISTORY: the clock (%1) is %2 min ahead of the time the "
                              "boot-time clock reckons since the last event (%3); the office "
                              "goes by the reckoned time until the clock is put right")
                   .arg(wall.toString(Qt::ISODate))
                   .arg(time.secsTo(wall) / 60)
                   .arg(time.toString(Qt::ISODate)));
    else if (!ahead && clockAhead)
        report(QStringLiteral("HISTORY: the clock (%1) agrees with the boot-time clock again")
                   .arg(wall.toString(Qt::ISODate)));
    clockAhead = ahead;
    return time;
}

quint64 TicketHistory::push(HistoryItem item) {
    if (item.isEvent()) {
        item.uid = {origin, nextSeq++};
        if (item.kind == HistoryItem::Kind::Issued)
            item.issue = item.uid;
        replay.apply(item);
        if (dayStateSaver)
            dayStateSaver->append(item, *reading);
    }
    const quint64 sequence = outbox.push(item);
    if (sequence == 0 && !overflowReported) {
        overflowReported = true;
        report(QStringLiteral("HISTORY: %1 events wait for %2; further events are not kept")
                   .arg(HistoryOutbox::capacity)
                   .arg(file));
    }
    if (item.kind == HistoryItem::Kind::Issued)
        unwritten.push_back({item.uid.seq, sequence});
    return sequence;
}

quint64 TicketHistory::recordIssued(quint16 ticket, quint8 queue, quint16 ahead, bool sent) {
    HistoryItem item = stampedItem(HistoryItem::Kind::Issued, ticket, {});
    item.queue = queue;
    item.ahead = small(ahead);
    item.sent = sent;
    push(item);
    return historyKeeps() || dayStateKeeps() ? quint64(unwritten.back().seq) : 0;
}

bool TicketHistory::issuedWritten(quint64 token) {
    // Each store keeps events in their order: what is durable goes from the front.
    while (!unwritten.empty() &&
           keptByEveryStore(unwritten.front().seq, unwritten.front().outboxSequence))
        unwritten.pop_front();
    if (token != 0 && !unwritten.empty() && qint64(token) >= unwritten.front().seq)
        return false;
    slowDiskReported = false;
    return true;
}

bool TicketHistory::keptByEveryStore(qint64 seq, quint64 outboxSequence) const {
    // A store that fails is not waited for: it would only add its time-out to every
    // ticket. While both work, both are: either may be gone at the next start (a history
    // file deleted, a backup of it copied back).
    const bool inFile = outboxSequence != 0 && outbox.isWritten(outboxSequence);
    const bool inDayState = dayStateSaver && dayStateSaver->savedThrough() >= seq;
    return (inFile || !historyKeeps()) && (inDayState || !dayStateKeeps());
}

bool TicketHistory::durable() const {
    const bool inFile = outbox.waiting() == 0;
    const bool inDayState = dayStateSaver && dayStateSaver->savedThrough() >= nextSeq - 1;
    return (inFile || !historyKeeps()) && (inDayState || !dayStateKeeps());
}

bool TicketHistory::historyKeeps() const {
    return writer && writer->healthy();
}

bool TicketHistory::dayStateKeeps() const {
    return dayStateSaver && dayStateSaving;
}

void TicketHistory::printedUnwritten(quint16 ticket) {
    if (slowDiskReported)
        return;
    slowDiskReported = true;
    report(QStringLiteral(
               "HISTORY: %1 did not take the issued event of ticket %2 in time; it was printed "
               "before the event was on the disk (said once until the disk "
               "keeps up again)")
               .arg(file)
               .arg(ticket));
}

void TicketHistory::recordTaken(quint16 ticket, quint8 counter, quint8 remaining) {
    HistoryItem item =
        stampedItem(HistoryItem::Kind::Taken, ticket, replay.takenIssue(ticket, counter));
    item.counter = counter;
    item.remaining = remaining;
    push(item);
}

void TicketHistory::recordCalled(quint16 ticket, quint8 counter, quint8 remaining) {
    HistoryItem item = stampedItem(HistoryItem::Kind::Called, ticket, replay.latestIssue(ticket));
    item.counter = counter;
    item.remaining = remaining;
    push(item);
}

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

void TicketHistory::onWriteFailing(const QString &why, int waiting) {
    report(QStringLiteral("HISTORY: cannot write %1: %2; %3 events wait in memory and are "
                          "tried again (calling goes on)")
               .arg(file, why)
               .arg(waiting));
}

void TicketHistory::onWritingAgain(int written) {
    report(QStringLiteral("HISTORY: writing %1 again; the %2 events that waited are written")
               .arg(file)
               .arg(written));
}

void TicketHistory::onFileReplaced(int keptEvents, const QString &movedAside,
                                   const QString &error) {
    QString line =
        QStringLiteral("HISTORY: %1 was deleted or replaced while the server ran; ").arg(file);
    if (error.isEmpty())
        line += QStringLiteral("a new file there holds the day's %1 events").arg(keptEvents);
    else
        line +=
            QStringLiteral("a new file could not be started with the day's events: %1").arg(error);
    if (!movedAside.isEmpty())
        line += QStringLiteral(" (the file found there is moved aside as %1)").arg(movedAside);
    report(line);
}

void TicketHistory::onDayStatePlace(const QString &path, const QString &why) {
    dayStateSaving = !path.isEmpty();
    const QStringList places = DayStateSaver::places(folder);
    if (path.isEmpty())
        report(QStringLiteral("HISTORY: cannot save the day's numbering (%1); a start after a "
                              "kill may not know today's last numbers")
                   .arg(why));
    else if (path == places.first())
        report(QStringLiteral("HISTORY: the day's numbering is saved in %1 again").arg(path));
    else if (path == places.last())
        report(QStringLiteral("HISTORY: neither the working folder nor the user's state folder "
                              "can be written (%1); the day's numbering is kept in %2, which a "
                              "restart finds but a reboot loses: tickets printed meanwhile may "
                              "be printed again after a reboot")
                   .arg(why, path));
    else
        report(QStringLiteral("HISTORY: the working folder can't be written (%1); the day's "
                              "numbering is saved in %2")
                   .arg(why, path));
}

void TicketHistory::report(const QString &line) {
    commlog.append(toCodepage(line));
    ConsoleStream(stderr) << line << '\n';
}
