// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/tickethistory.h"

#include "common/codepage.h"
#include "common/consoletext.h"
#include "server/core/commlog.h"
#include "server/history/daystatesaver.h"
#include "server/history/historydatabase.h"
#include "server/history/historyintegrity.h"
#include "server/history/historyrestore.h"
#include "server/history/historywriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
// Makes the narrowing to 16 signed bits explicit; 32767 is the largest value that comes through
// unchanged.
qint16 small(int value) {
    return qint16(value);
}
} // namespace

// Only works out the file's path; the threads are started by beginRun().
TicketHistory::TicketHistory(const QString &workdir, CommLog &commlog, QObject *parent)
    : QObject(parent), commlog(commlog), folder(workdir),
      file(QDir(workdir).filePath(QString::fromLatin1(historydatabase::fileName))) {}

// Allows the writer one more second of tries and pushes no RunEnded record, so a run that did not
// go through endRun() is not marked as ended here. After endRun() both calls find nothing left to
// stop.
TicketHistory::~TicketHistory() {
    stopWriter(1000);
    stopDayState();
}

// Settles what the day goes on with, then starts the day state saver and the writer, and last
// pushes the record of the new run. Returns the queues to continue, or nothing when a new day is
// asked for or neither the file nor the saved state has any for the day.
std::optional<RestoredQueues> TicketHistory::beginRun(bool newDay) {
    // An earlier writer must be finished before the check, which may move the file aside and start
    // a new one in its place.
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
    QStringList damagedStates;
    const std::optional<DayState> saved = DayStateSaver::readLatest(folder, damagedStates);
    for (const QString &path : damagedStates)
        report(QStringLiteral("HISTORY: %1 is damaged and is not used").arg(path));
    qint64 dayRun = 0;
    // Read even when a new day is asked for, because this call also sets `officeDay`, which the
    // steps below rely on. A `dayRun` still 0 afterwards means that no run of the day was found.
    std::optional<RestoredQueues> restored = readToday(dayRun, saved ? saved->day : QDate());
    identities.reset();
    run = identities.provisional();
    if (newDay || dayRun == 0)
        restored.reset();
    // The saved day state and the history file follow the same events: the one that saw
    // the later event has the truth (the file misses what a read-only folder, a newer
    // format, a deletion or damage kept from it).
    const qint64 latestMs =
        std::max(saved ? saved->queues.lastMs : 0, restored ? restored->lastMs : 0);
    // With a saved state at 5000 ms and a file that ends at 4000 ms the saved state is taken; at
    // equal times the file's queues stay. A saved state of another day than the office day is
    // never used.
    if (!newDay && saved && saved->day == officeDay &&
        (!restored || saved->queues.lastMs > restored->lastMs)) {
        report(QStringLiteral("HISTORY: the day's numbering and queues come from the saved day "
                              "state, which is ahead of %1")
                   .arg(file));
        restored = saved->restoredWith(restored);
    }
    // Copied out here because the day state drops its own copy of the calling below.
    restoredToday = restored ? restored->calling : TodaysCalling{};
    dayState.day = officeDay;
    if (restored) {
        identities.restore(*restored);
        dayState.queues = *restored;
    } else {
        dayState.startDay(officeDay);
    }
    // Only the numbering, the queues and the calls are followed.
    dayState.queues.calling = {};
    dayState.queues.latestIssue.clear();
    dayState.queues.waitingIssues = {};
    dayState.queues.lastMs = latestMs;
    // Set for a new day too, so its events cannot be stamped earlier than the latest one known
    // from either source.
    lastMs = latestMs;
    dayStateSaver = std::make_unique<DayStateSaver>(folder);
    connect(dayStateSaver.get(), &DayStateSaver::placeChanged, this,
            &TicketHistory::onDayStatePlace);
    dayStateSaver->start();
    dayStateSaver->publish(dayState);
    writer = std::make_unique<HistoryWriter>(file, outbox);
    // The writer emits these on its own thread, so they are queued and handled on this object's
    // thread. They are connected before start() so that an early failure is not missed.
    connect(writer.get(), &HistoryWriter::failureStarted, this, &TicketHistory::onWriteFailing);
    connect(writer.get(), &HistoryWriter::failureEnded, this, &TicketHistory::onWritingAgain);
    connect(writer.get(), &HistoryWriter::batchWritten, this, &TicketHistory::eventsWritten);
    connect(writer.get(), &HistoryWriter::fileReplaced, this, &TicketHistory::onFileReplaced);
    writer->start();
    // The first run of a day is linked to itself, a later one to the run found for the day.
    startRun(newDay || dayRun == 0 ? run : dayRun);
    return restored;
}

// A place change reported by the saver just before it ended may still be queued for this object;
// it is delivered here rather than at some later turn of the event loop.
void TicketHistory::stopDayState() {
    if (!dayStateSaver)
        return;
    dayStateSaver.reset();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

// Sets `officeDay` to the latest of the clock's day, the saved day and the day of the file's last
// event, then reads the queues of that day. With the clock at day 3, a saved day 4 and a last
// event on day 5, the office day is 5, so a clock set back does not reopen an earlier day. On
// failure the result is what an untouched TodaysQueues holds.
std::optional<RestoredQueues> TicketHistory::readToday(qint64 &dayRun, QDate savedDay) {
    const QString name = QStringLiteral("history-restore");
    TodaysQueues found;
    QString error;
    bool read = false;
    {
        QSqlDatabase db = historydatabase::open(file, name, false, error);
        if (!db.isOpen() && QFileInfo::exists(file)) {
            // A folder that can't be written still gives back what the file holds.
            db = QSqlDatabase();
            // The handle is emptied first so that nothing refers to the connection when it is
            // closed; the same name then serves the read-only try.
            historydatabase::close(name);
            db = historydatabase::open(file, name, true, error);
        }
        const QDate clockDay = clock().date();
        officeDay = std::max(clockDay, savedDay);
        if (db.isOpen())
            officeDay = std::max(officeDay, latestEventDay(db));
        if (officeDay > clockDay)
            report(QStringLiteral("HISTORY: the clock's date %1 is behind the office day %2 "
                                  "already seen; the day goes on as %2")
                       .arg(clockDay.toString(Qt::ISODate), officeDay.toString(Qt::ISODate)));
        read = db.isOpen() && readTodaysQueues(db, officeDay, found, error);
    }
    historydatabase::close(name);
    // A history that is simply not there is passed over in silence; only a file that exists and
    // cannot be read is reported.
    if (!read && QFileInfo::exists(file))
        report(QStringLiteral("HISTORY: cannot read %1: %2 (the queues start empty)")
                   .arg(file, error));
    dayRun = found.dayRun;
    return found.queues;
}

// `base` goes into the record's link and names the run whose day this one belongs to. The time
// comes straight from the clock, not through stampedItem(), so starting a run moves neither
// `lastMs` nor `officeDay`.
void TicketHistory::startRun(qint64 base) {
    HistoryItem start;
    start.kind = HistoryItem::Kind::RunStarted;
    start.id = run;
    start.link = base;
    start.at = clock();
    push(start);
}

// Changes runs while the writer goes on working. The end record must be pushed before `run` gets
// its new id, since it has to carry the old one.
void TicketHistory::startNewDay() {
    HistoryItem end;
    end.kind = HistoryItem::Kind::RunEnded;
    end.run = run;
    end.at = clock();
    push(end);
    identities.reset();
    restoredToday = {};
    run = identities.provisional();
    startRun(run);
    // push() has already published the state as it was before startDay(), so it is published once
    // more.
    dayState.startDay(officeDay);
    if (dayStateSaver)
        dayStateSaver->publish(dayState);
}

// The end record goes into the outbox before the writer is told to stop, so it is the run's last.
// Without a writer there is no run to end, and a second call does nothing.
void TicketHistory::endRun() {
    if (!writer)
        return;
    HistoryItem end;
    end.kind = HistoryItem::Kind::RunEnded;
    end.run = run;
    end.at = clock();
    push(end);
    stopWriter(stopWriteMs);
    stopDayState();
}

// Ends the writer thread and accounts for what it left behind. The caller is blocked until the
// thread has finished, for about `giveUpMs` if the disk keeps refusing.
void TicketHistory::stopWriter(int giveUpMs) {
    if (!writer)
        return;
    // Set before the stop, because the writer goes by it from then on.
    writer->setGiveUpAfter(giveUpMs);
    outbox.stop();
    writer->wait();
    writer.reset();
    // The writer's last reports come before the word on what it could not write.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Final only now that the thread has ended: 3 records still waiting and 2 turned away by a
    // full outbox are reported as 5 lost.
    const int lost = outbox.waiting() + outbox.dropped();
    if (lost > 0)
        report(QStringLiteral("HISTORY: %1 events could not be written to %2 and are lost")
                   .arg(lost)
                   .arg(file));
    // Records just reported as lost must not be left for the next writer.
    outbox.clear();
}

bool TicketHistory::flush(int ms) {
    return outbox.waitEmpty(ms);
}

// Fills in what the ticket events share. The office day only moves forward, so an event stamped by
// a clock that fell back to yesterday still belongs to the later day. `at` keeps the clock's own
// time even where `ms` is held back.
HistoryItem TicketHistory::stampedItem(HistoryItem::Kind kind, quint16 ticket, qint64 link) {
    HistoryItem item;
    item.kind = kind;
    item.run = run;
    item.ticket = ticket;
    item.link = link;
    item.at = clock();
    officeDay = std::max(officeDay, item.at.date());
    item.day = officeDay;
    // A clock set back must not make a wait negative: until it catches up, events count
    // from the latest one.
    item.ms = item.at.toMSecsSinceEpoch();
    // With the last event at 90000 ms and the clock at 60000, the step is reported as 30 s and the
    // event gets 90000. Another at 70000 also gets 90000 but is not reported again; the first at
    // 90000 or later ends the episode.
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

// Hands the record to the writer and brings the saved day state up to date with it. The state
// follows the record even when the outbox is full and returns 0, so the numbering and queues stay
// right although the event is not kept in the history.
quint64 TicketHistory::push(const HistoryItem &item) {
    const quint64 sequence = outbox.push(item);
    dayState.apply(item);
    if (dayStateSaver)
        dayStateSaver->publish(dayState);
    if (sequence == 0 && !overflowReported) {
        overflowReported = true;
        report(QStringLiteral("HISTORY: %1 events wait for %2; further events are not kept")
                   .arg(HistoryOutbox::capacity)
                   .arg(file));
    }
    return sequence;
}

// Returns the number to ask issuedWritten() about, or 0 when the caller should not wait. The event
// is pushed either way.
quint64 TicketHistory::recordIssued(quint16 ticket, quint8 queue, quint16 ahead, bool sent) {
    HistoryItem item = stampedItem(HistoryItem::Kind::Issued, ticket, 0);
    item.id = identities.issued(ticket, queue);
    item.queue = queue;
    item.ahead = small(ahead);
    item.sent = sent;
    const quint64 sequence = push(item);
    // Only a healthy writer is waited for: one that fails would only add its time-out to
    // every ticket.
    return writer && writer->healthy() ? sequence : 0;
}

// True means that there is nothing to wait for, which is not always that the event is on the disk:
// it also holds for sequence 0, without a writer, and once the writer starts failing during the
// wait.
bool TicketHistory::issuedWritten(quint64 sequence) {
    if (sequence == 0 || !writer || !writer->healthy())
        return true;
    if (!outbox.isWritten(sequence))
        return false;
    // Reset only when an event really was written, so printedUnwritten() speaks again at the next
    // slow spell and not on every ticket of the same one.
    slowDiskReported = false;
    return true;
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

// The link ties the event to one issue of the ticket, since the same number can be issued again.
// The other record methods for tickets already issued get theirs from `identities` in the same
// way.
void TicketHistory::recordTaken(quint16 ticket, quint8 counter, quint8 remaining) {
    HistoryItem item =
        stampedItem(HistoryItem::Kind::Taken, ticket, identities.taken(ticket, counter));
    item.counter = counter;
    item.remaining = remaining;
    push(item);
}

void TicketHistory::recordCalled(quint16 ticket, quint8 counter, quint8 remaining) {
    HistoryItem item = stampedItem(HistoryItem::Kind::Called, ticket, identities.called(ticket));
    item.counter = counter;
    item.remaining = remaining;
    push(item);
}

void TicketHistory::recordRepeated(quint16 ticket, quint8 counter, quint8 remaining) {
    HistoryItem item = stampedItem(HistoryItem::Kind::Repeated, ticket, identities.ofCall(ticket));
    item.counter = counter;
    item.remaining = remaining;
    push(item);
}

void TicketHistory::recordAnnounced(quint16 ticket, quint8 counter, bool sent, quint8 remaining) {
    HistoryItem item = stampedItem(HistoryItem::Kind::Announced, ticket, identities.ofCall(ticket));
    item.counter = counter;
    item.sent = sent;
    item.remaining = remaining;
    push(item);
}

// No remaining count is set for a deletion, so that field keeps the default of HistoryItem.
void TicketHistory::recordDeleted(quint16 ticket, quint8 counter) {
    HistoryItem item = stampedItem(HistoryItem::Kind::Deleted, ticket, identities.ofCall(ticket));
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

// The name of the file moved aside is added whether or not the new file could be started, so the
// operator can find it in both cases.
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

// An empty `path` means that no place could take the state. The first of the saver's places is the
// working folder, so that path reports a return to normal, and any other path a fallback.
void TicketHistory::onDayStatePlace(const QString &path, const QString &why) {
    if (path.isEmpty())
        report(QStringLiteral("HISTORY: cannot save the day's numbering (%1); a start after a "
                              "kill may not know today's last numbers")
                   .arg(why));
    else if (path == DayStateSaver::places(folder).first())
        report(QStringLiteral("HISTORY: the day's numbering is saved in %1 again").arg(path));
    else
        report(QStringLiteral("HISTORY: the working folder can't be written (%1); the day's "
                              "numbering is saved in %2")
                   .arg(why, path));
}

void TicketHistory::report(const QString &line) {
    // The log takes the line in the program's codepage; the console stream gets the text itself.
    commlog.append(toCodepage(line));
    ConsoleStream(stderr) << line << '\n';
}
