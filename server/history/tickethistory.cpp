#include "server/history/tickethistory.h"

#include "common/codepage.h"
#include "common/consoletext.h"
#include "common/prompts.h"
#include "server/core/commlog.h"
#include "server/history/historydatabase.h"
#include "server/history/historyintegrity.h"
#include "server/history/historyrestore.h"
#include "server/history/historywriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
qint16 small(int value) {
    return qint16(value);
}
} // namespace

TicketHistory::TicketHistory(const QString &workdir, CommLog &commlog, Prompts &prompts,
                             QObject *parent)
    : QObject(parent), commlog(commlog), prompts(prompts),
      file(QDir(workdir).filePath(QString::fromLatin1(historydatabase::fileName))) {}

TicketHistory::~TicketHistory() {
    stopWriter(1000);
}

std::optional<RestoredQueues> TicketHistory::beginRun(bool newDay) {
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
        prompts.error(damage.movedTo.isEmpty()
                          ? QStringLiteral("A jegytörténet (%1) sérült, és nem sikerült "
                                           "félretenni: %2")
                                .arg(file, damage.error)
                          : QStringLiteral("A jegytörténet (%1) sérült volt. A sérült fájl "
                                           "félretéve: %2. Az olvasható %3 esemény átkerült "
                                           "egy új fájlba.")
                                .arg(file, damage.movedTo)
                                .arg(damage.keptEvents));
    }
    qint64 dayRun = 0;
    std::optional<RestoredQueues> restored = readToday(dayRun);
    identities.reset();
    run = identities.provisional();
    if (newDay || dayRun == 0)
        restored.reset();
    restoredToday = restored ? restored->calling : TodaysCalling{};
    if (restored) {
        identities.restore(*restored);
        lastMs = restored->lastMs;
    }
    writer = std::make_unique<HistoryWriter>(file, outbox);
    connect(writer.get(), &HistoryWriter::failureStarted, this, &TicketHistory::onWriteFailing);
    connect(writer.get(), &HistoryWriter::failureEnded, this, &TicketHistory::onWritingAgain);
    connect(writer.get(), &HistoryWriter::batchWritten, this, &TicketHistory::eventsWritten);
    writer->start();
    startRun(newDay || dayRun == 0 ? run : dayRun);
    return restored;
}

std::optional<RestoredQueues> TicketHistory::readToday(qint64 &dayRun) {
    const QString name = QStringLiteral("history-restore");
    TodaysQueues found;
    QString error;
    bool read = false;
    {
        QSqlDatabase db = historydatabase::open(file, name, false, error);
        if (!db.isOpen() && QFileInfo::exists(file)) {
            // A folder that can't be written still gives back what the file holds.
            historydatabase::close(name);
            db = historydatabase::open(file, name, true, error);
        }
        read = db.isOpen() && readTodaysQueues(db, clock().date(), found, error);
    }
    historydatabase::close(name);
    if (!read && QFileInfo::exists(file))
        report(QStringLiteral("HISTORY: cannot read %1: %2 (the queues start empty)")
                   .arg(file, error));
    dayRun = found.dayRun;
    return found.queues;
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
    identities.reset();
    restoredToday = {};
    run = identities.provisional();
    startRun(run);
}

void TicketHistory::endRun() {
    if (!writer)
        return;
    HistoryItem end;
    end.kind = HistoryItem::Kind::RunEnded;
    end.run = run;
    end.at = clock();
    push(end);
    stopWriter(stopWriteMs);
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
    const int lost = outbox.waiting() + outbox.dropped();
    if (lost > 0)
        report(QStringLiteral("HISTORY: %1 events could not be written to %2 and are lost")
                   .arg(lost)
                   .arg(file));
    outbox.clear();
}

bool TicketHistory::flush(int ms) {
    return outbox.waitEmpty(ms);
}

HistoryItem TicketHistory::stampedItem(HistoryItem::Kind kind, quint16 ticket, qint64 link) {
    HistoryItem item;
    item.kind = kind;
    item.run = run;
    item.ticket = ticket;
    item.link = link;
    item.at = clock();
    // A clock set back must not make a wait negative: until it catches up, events count
    // from the latest one.
    item.ms = item.at.toMSecsSinceEpoch();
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

quint64 TicketHistory::push(const HistoryItem &item) {
    const quint64 sequence = outbox.push(item);
    if (sequence == 0 && !overflowReported) {
        overflowReported = true;
        report(QStringLiteral("HISTORY: %1 events wait for %2; further events are not kept")
                   .arg(HistoryOutbox::capacity)
                   .arg(file));
    }
    return sequence;
}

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

bool TicketHistory::issuedWritten(quint64 sequence) {
    if (sequence == 0 || !writer || !writer->healthy())
        return true;
    if (!outbox.isWritten(sequence))
        return false;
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

void TicketHistory::report(const QString &line) {
    commlog.append(toCodepage(line));
    ConsoleStream(stderr) << line << '\n';
}
