// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/daystate.h"

#include <algorithm>
#include <QList>

namespace {
// Follows the ticket events of one office day and keeps what a restart needs: the next number, the
// waiting tickets and the pending calls. apply() changes the state event by event, toText() and
// fromText() carry it through a file, and restoredWith() completes it with what the history knows.
// The writer and the reader must agree on every key and range, and this first line has to match
// exactly, so changing it makes files saved earlier unreadable.
constexpr const char *header = "vorenta day state 1";
// Ticket numbers wrap after this one, and fromText holds its numbers to the same limit.
constexpr quint16 highestTicket = 999;

// Gives the first call of this ticket, or end() when it has none.
QList<RestoredQueues::Call>::iterator callOf(QList<RestoredQueues::Call> &calls, quint16 ticket) {
    return std::find_if(calls.begin(), calls.end(), [ticket](const RestoredQueues::Call &call) {
        return call.ticket == ticket;
    });
}

// The last word on a ticket's call: armed with a count, counted down, or gone.
void setCall(QList<RestoredQueues::Call> &calls, quint16 ticket, qint16 counter, qint16 remaining) {
    const auto found = callOf(calls, ticket);
    // A count of zero or a counter outside 0 to 7 means there is no call to keep. The range of
    // counters is the one fromText accepts.
    if (remaining <= 0 || counter < 0 || counter > 7) {
        if (found != calls.end())
            calls.erase(found);
        return;
    }
    // The issue stays 0 here; restoredWith looks it up later.
    const RestoredQueues::Call call{ticket, quint8(counter), quint8(remaining), 0};
    if (found != calls.end()) {
        *found = call;
        return;
    }
    // A new call goes before the first higher ticket, which keeps the list ordered by number: 7
    // joins 5 and 9 as 5, 7, 9. With no higher ticket it goes to the end.
    const auto place =
        std::find_if(calls.begin(), calls.end(),
                     [ticket](const RestoredQueues::Call &c) { return c.ticket > ticket; });
    calls.insert(place, call);
}

// Reads the fields from index `from` on. An empty field, as two spaces in a row leave, fails like
// any other non-number; on failure `numbers` may already hold the earlier values.
bool toNumbers(const QList<QByteArray> &fields, qsizetype from, QList<qint64> &numbers) {
    for (qsizetype i = from; i < fields.size(); ++i) {
        bool ok = false;
        const qint64 value = fields[i].toLongLong(&ok);
        if (!ok || value < 0)
            return false;
        numbers.append(value);
    }
    return true;
}
} // namespace

void DayState::startDay(QDate newDay) {
    // The latest milliseconds outlive the change of day, so they don't fall back when the queues
    // are emptied.
    const qint64 lastMs = queues.lastMs;
    day = newDay;
    queues = RestoredQueues{};
    queues.lastMs = lastMs;
}

void DayState::apply(const HistoryItem &item) {
    const QDate itemDay = item.day.isValid() ? item.day : item.at.date();
    // The start or end of a run touches neither tickets nor the day, so it can't begin a new day
    // by itself.
    if (item.kind == HistoryItem::Kind::RunStarted || item.kind == HistoryItem::Kind::RunEnded)
        return;
    // An invalid day sorts before every valid one, so the first event of a fresh state starts its
    // day. An event dated earlier, as after the clock was set back, counts towards the current day
    // and empties nothing.
    if (itemDay > day)
        startDay(itemDay);
    queues.lastMs = std::max(queues.lastMs, item.ms);
    switch (item.kind) {
    case HistoryItem::Kind::Issued:
        if (item.queue >= 0 && item.queue < qint16(queues.waiting.size()))
            queues.waiting[item.queue].append(item.ticket);
        // The number moves on even when the queue index was out of range: 41 gives 42, and 999
        // gives 1.
        queues.ticketcounter = item.ticket >= highestTicket ? 1 : quint16(item.ticket + 1);
        break;
    case HistoryItem::Kind::Taken:
        // A counter takes from the queue with its own index, hence the counter as the index here.
        if (item.counter >= 0 && item.counter < qint16(queues.waiting.size()))
            queues.waiting[item.counter].removeOne(item.ticket);
        setCall(queues.calls, item.ticket, item.counter, item.remaining);
        break;
    case HistoryItem::Kind::Announced:
        // The position is the one after the announced ticket. It wraps to 0, unlike the ticket
        // number, which wraps to 1.
        queues.callpos = item.ticket >= highestTicket ? 0 : quint16(item.ticket + 1);
        setCall(queues.calls, item.ticket, item.counter, item.remaining);
        break;
    case HistoryItem::Kind::Deleted:
        // The zero drops the call whatever count the event carries.
        setCall(queues.calls, item.ticket, item.counter, 0);
        break;
    default:
        // Other kinds set the call's count but leave the queues alone, so a ticket that still
        // waits stays in its queue.
        setCall(queues.calls, item.ticket, item.counter, item.remaining);
        break;
    }
}

RestoredQueues DayState::restoredWith(const std::optional<RestoredQueues> &file) const {
    RestoredQueues restored = queues;
    // The history only adds to the state: numbering, queues and calls stay as they are here, even
    // where the file differs.
    if (file) {
        restored.latestIssue = file->latestIssue;
        restored.calling = file->calling;
        restored.orderlyStop = file->orderlyStop;
    }
    for (size_t queue = 0; queue < restored.waiting.size(); ++queue) {
        // Rebuilt in step with `waiting`, so the same position means the same ticket. Tickets 5
        // and 6 with only 5 known as row 120 give 120 and 0.
        restored.waitingIssues[queue].clear();
        for (const quint16 ticket : restored.waiting[queue])
            restored.waitingIssues[queue].append(restored.latestIssue.value(ticket, 0));
    }
    for (RestoredQueues::Call &call : restored.calls)
        call.issue = restored.latestIssue.value(call.ticket, 0);
    return restored;
}

QByteArray DayState::toText() const {
    QByteArray text = QByteArray(header) + "\r\n";
    text += "day " + day.toString(Qt::ISODate).toLatin1() + "\r\n";
    text += "ms " + QByteArray::number(queues.lastMs) + "\r\n";
    text += "next " + QByteArray::number(queues.ticketcounter) + "\r\n";
    text += "callpos " + QByteArray::number(queues.callpos) + "\r\n";
    for (size_t queue = 0; queue < queues.waiting.size(); ++queue) {
        // Each queue gets a line, even an empty one: "queue 0 12 13", or just "queue 3".
        text += "queue " + QByteArray::number(qulonglong(queue));
        for (const quint16 ticket : queues.waiting[queue])
            text += ' ' + QByteArray::number(ticket);
        text += "\r\n";
    }
    for (const RestoredQueues::Call &call : queues.calls)
        text += "call " + QByteArray::number(call.ticket) + ' ' + QByteArray::number(call.counter) +
                ' ' + QByteArray::number(call.remaining) + "\r\n";
    text += "end\r\n";
    return text;
}

std::optional<DayState> DayState::fromText(const QByteArray &text) {
    QList<QByteArray> lines = text.split('\n');
    // Trimming removes the CR, so lines ending in LF alone are read as well.
    for (QByteArray &line : lines)
        line = line.trimmed();
    if (lines.isEmpty() || lines.first() != header)
        return std::nullopt;
    DayState state;
    bool ended = false;
    for (qsizetype i = 1; i < lines.size() && !ended; ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        const QByteArray &key = fields.first();
        QList<qint64> numbers;
        if (key == "end") {
            ended = true;
        } else if (key == "day" && fields.size() == 2) {
            // The date is taken before toNumbers, which would refuse its hyphens. A bad date is
            // caught after the loop.
            state.day = QDate::fromString(QString::fromLatin1(fields[1]), Qt::ISODate);
        } else if (!toNumbers(fields, 1, numbers)) {
            return std::nullopt;
        } else if (key == "ms" && numbers.size() == 1) {
            state.queues.lastMs = numbers[0];
        } else if (key == "next" && numbers.size() == 1 && numbers[0] >= 1 &&
                   numbers[0] <= highestTicket) {
            state.queues.ticketcounter = quint16(numbers[0]);
        } else if (key == "callpos" && numbers.size() == 1 && numbers[0] <= highestTicket) {
            state.queues.callpos = quint16(numbers[0]);
        } else if (key == "queue" && !numbers.isEmpty() && numbers[0] < 8) {
            // The first number is the queue and the rest are its tickets. A ticket above the limit
            // is left out without rejecting the text.
            for (qsizetype n = 1; n < numbers.size(); ++n)
                if (numbers[n] <= highestTicket)
                    state.queues.waiting[numbers[0]].append(quint16(numbers[n]));
        } else if (key == "call" && numbers.size() == 3 && numbers[0] <= highestTicket &&
                   numbers[1] < 8 && numbers[2] > 0 && numbers[2] < 256) {
            state.queues.calls.append(
                {quint16(numbers[0]), quint8(numbers[1]), quint8(numbers[2]), 0});
        } else {
            // An unknown key, a wrong count of fields or a value out of range, such as "next 0",
            // rejects the whole text. So does a blank line before "end".
            return std::nullopt;
        }
    }
    // A file cut short (its last line missing) is not trusted.
    if (!ended || !state.day.isValid())
        return std::nullopt;
    return state;
}
