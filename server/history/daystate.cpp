// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/daystate.h"

#include "server/history/historydayevents.h"

#include <algorithm>
#include <QHash>

namespace {
constexpr const char *header = "vorenta day state 2";
constexpr const char *timeFormat = "yyyy-MM-ddTHH:mm:ss.zzz";
constexpr int eventFields = 13;

QByteArray number(qint64 value) {
    return QByteArray::number(value);
}

std::optional<qint64> numberIn(const QByteArray &field) {
    bool ok = false;
    const qint64 value = field.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A small field: -1 stands for none.
bool smallIn(const QByteArray &field, qint16 &value) {
    const std::optional<qint64> read = numberIn(field);
    if (!read || *read < HistoryItem::none || *read > 9999)
        return false;
    value = qint16(*read);
    return true;
}

class Origins {
public:
    // The index of an origin, given the first time it is seen.
    QByteArray indexOf(const QUuid &origin, QByteArray &text) {
        if (origin.isNull())
            return "-";
        auto found = indices.constFind(origin);
        if (found == indices.cend()) {
            found = indices.insert(origin, int(indices.size()));
            text += "origin " + number(*found) + ' ' +
                    origin.toString(QUuid::WithoutBraces).toLatin1() + "\r\n";
        }
        return number(*found);
    }

private:
    QHash<QUuid, int> indices;
};

std::optional<HistoryItem> eventFrom(const QList<QByteArray> &fields, const QList<QUuid> &origins,
                                     QDate day) {
    if (fields.size() != eventFields + 1)
        return std::nullopt;
    const auto originAt = [&](const QByteArray &field, QUuid &origin) {
        if (field == "-")
            return true;
        const std::optional<qint64> index = numberIn(field);
        if (!index || *index < 0 || *index >= origins.size())
            return false;
        origin = origins[*index];
        return true;
    };
    HistoryItem event;
    const std::optional<HistoryItem::Kind> kind =
        historydayevents::kindNamed(QString::fromLatin1(fields[3]));
    const std::optional<qint64> seq = numberIn(fields[2]);
    const std::optional<qint64> ticket = numberIn(fields[4]);
    const std::optional<qint64> ms = numberIn(fields[10]);
    const std::optional<qint64> issueSeq = numberIn(fields[13]);
    if (!kind || !seq || *seq <= 0 || !ticket || *ticket < 0 || *ticket > 9999 || !ms ||
        !issueSeq || !originAt(fields[1], event.uid.origin) ||
        !originAt(fields[12], event.issue.origin) || !smallIn(fields[5], event.queue) ||
        !smallIn(fields[6], event.counter) || !smallIn(fields[7], event.ahead) ||
        !smallIn(fields[8], event.sent) || !smallIn(fields[9], event.remaining))
        return std::nullopt;
    event.kind = *kind;
    event.uid.seq = *seq;
    event.issue.seq = *issueSeq;
    event.ticket = quint16(*ticket);
    event.ms = *ms;
    event.at =
        QDateTime::fromString(QString::fromLatin1(fields[11]), QString::fromLatin1(timeFormat));
    event.day = day;
    if (!event.at.isValid())
        return std::nullopt;
    return event;
}

// The fields of an event's line after its key.
QByteArray eventLine(const HistoryItem &event, Origins &origins, QByteArray &text) {
    const QByteArray origin = origins.indexOf(event.uid.origin, text);
    const QByteArray issueOrigin = origins.indexOf(event.issue.origin, text);
    return origin + ' ' + number(event.uid.seq) + ' ' +
           historydayevents::kindName(event.kind).toLatin1() + ' ' + number(event.ticket) + ' ' +
           number(event.queue) + ' ' + number(event.counter) + ' ' + number(event.ahead) + ' ' +
           number(event.sent) + ' ' + number(event.remaining) + ' ' + number(event.ms) + ' ' +
           event.at.toString(QString::fromLatin1(timeFormat)).toLatin1() + ' ' + issueOrigin + ' ' +
           number(event.issue.seq);
}

// An origin's line; false when it is not the next one.
bool originFrom(const QList<QByteArray> &fields, QList<QUuid> &origins) {
    if (fields.size() != 3 || fields[0] != "origin" || fields[1] != number(origins.size()) ||
        QUuid(QString::fromLatin1(fields[2])).isNull())
        return false;
    origins.append(QUuid(QString::fromLatin1(fields[2])));
    return true;
}
} // namespace

qint64 DayState::highestSeq() const {
    const qint64 earlier = unfiled.isEmpty() ? 0 : unfiled.last().uid.seq;
    return events.isEmpty() ? earlier : std::max(earlier, events.last().uid.seq);
}

void DayState::append(const HistoryItem &event) {
    if (!event.isEvent())
        return;
    if (event.officeDay() > day) {
        // The day before is kept for the next start, which writes into the history what
        // it lacks of it: the file may not have taken its last events (read-only, newer,
        // failing) while the office ran on past midnight. Only that day: an office that
        // runs on for days keeps a state of two days at most.
        unfiled.removeIf([this](const HistoryItem &kept) { return kept.officeDay() < day; });
        unfiled += events;
        day = event.officeDay();
        events.clear();
    }
    if (event.officeDay() == day)
        events.append(event);
}

QByteArray DayState::toText() const {
    QByteArray text = QByteArray(header) + "\r\n";
    text += "folder " + folder.toUtf8() + "\r\n";
    text += "day " + day.toString(Qt::ISODate).toLatin1() + "\r\n";
    Origins origins;
    for (const HistoryItem &event : events) {
        const QByteArray fields = eventLine(event, origins, text);
        text += "event " + fields + "\r\n";
    }
    text += "end\r\n";
    if (clock && !clock->boot.id.isEmpty())
        text += "clock " + clock->boot.id + ' ' + number(clock->boot.ms) + ' ' + number(clock->ms) +
                "\r\n";
    for (const HistoryItem &event : unfiled) {
        const QByteArray fields = eventLine(event, origins, text);
        text +=
            "unfiled " + event.officeDay().toString(Qt::ISODate).toLatin1() + ' ' + fields + "\r\n";
    }
    return text;
}

std::optional<DayState> DayState::fromText(const QByteArray &text) {
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray &line : lines)
        line = line.trimmed();
    if (lines.isEmpty() || lines.first() != header)
        return std::nullopt;
    DayState state;
    QList<QUuid> origins;
    bool ended = false;
    qsizetype i = 1;
    for (; i < lines.size() && !ended; ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        const QByteArray &key = fields.first();
        if (key == "end") {
            ended = true;
        } else if (key == "folder" && fields.size() == 2) {
            state.folder = QString::fromUtf8(fields[1]);
        } else if (key == "day" && fields.size() == 2) {
            state.day = QDate::fromString(QString::fromLatin1(fields[1]), Qt::ISODate);
        } else if (key == "origin") {
            if (!originFrom(fields, origins))
                return std::nullopt;
        } else if (key == "event" && state.day.isValid()) {
            const std::optional<HistoryItem> event = eventFrom(fields, origins, state.day);
            // The events come in the order of their identities, each once.
            if (!event || (!state.events.isEmpty() && !(state.events.last().uid < event->uid)))
                return std::nullopt;
            state.events.append(*event);
        } else {
            return std::nullopt;
        }
    }
    // A file cut short (its last line missing) is not trusted.
    if (!ended || !state.day.isValid() || state.folder.isEmpty())
        return std::nullopt;
    // Without a readable clock line the next start believes the wall clock, as it did
    // before the line was kept.
    const QList<QByteArray> clock = lines.value(i).split(' ');
    const std::optional<qint64> bootMs = numberIn(clock.value(2));
    const std::optional<qint64> ms = numberIn(clock.value(3));
    if (clock.size() == 4 && clock[0] == "clock" && !clock[1].isEmpty() && bootMs && ms)
        state.clock = ClockReading{{clock[1], *bootMs}, *ms};
    // The earlier days' events, after the clock's line; those after a damaged line are
    // left out, and the day state stands without them, as it did before they were kept.
    QList<HistoryItem> unfiled;
    for (qsizetype j = i; j < lines.size(); ++j) {
        const QList<QByteArray> fields = lines[j].split(' ');
        if (lines[j].isEmpty() || (j == i && fields.first() == "clock") ||
            originFrom(fields, origins))
            continue;
        const QDate day = QDate::fromString(QString::fromLatin1(fields.value(1)), Qt::ISODate);
        const std::optional<HistoryItem> event =
            fields.first() == "unfiled" && day.isValid() && day < state.day
                ? eventFrom(fields.mid(1), origins, day)
                : std::nullopt;
        if (!event || (!unfiled.isEmpty() && !(unfiled.last().uid < event->uid)))
            break;
        unfiled.append(*event);
    }
    state.unfiled = unfiled;
    return state;
}
