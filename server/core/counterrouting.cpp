// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/counterrouting.h"

#include "common/codepage.h"
#include "common/wholenumber.h"

namespace {
// A number written with digits alone: no sign or space before it, which a whole number
// may otherwise have.
std::optional<long long> readDigits(QByteArrayView text) {
    if (text.isEmpty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    return readWholeNumber(text);
}
} // namespace

CounterRouting::CounterRouting() {
    for (int counter = 0; counter < counterCount; ++counter)
        services[counter] = {{quint8(counter), false}};
}

bool CounterRouting::serves(quint8 counter, quint8 queue) const {
    if (counter >= counterCount)
        return false;
    for (const Service &service : services[counter])
        if (service.queue == queue)
            return true;
    return false;
}

// One pass finds two candidates, the oldest ticket of all and the oldest with priority, and the
// limit chooses between them. With services "2,5!" and a limit of 15 minutes, a ticket in queue 1
// issued 10 minutes ago lets a newer one in queue 4 go first; once it has waited exactly 15
// minutes, queue 1 is returned. Past the limit the oldest of all wins, which may itself be a
// priority ticket.
quint8 CounterRouting::nextQueue(quint8 counter, const std::array<Head, counterCount> &heads,
                                 qint64 nowMs) const {
    if (counter >= counterCount)
        return noQueue;
    quint8 oldest = noQueue;
    quint8 oldestPriority = noQueue;
    bool otherPastLimit = false;
    // noQueue is tested first, as 255 lies outside `heads`.
    const auto older = [&heads](quint8 queue, quint8 than) {
        return than == noQueue || heads[queue].order < heads[than].order;
    };
    for (const Service &service : services[counter]) {
        const quint8 queue = service.queue;
        // The range check must come before the lookup, since a Service can hold a number that
        // `heads` has no place for.
        if (queue >= counterCount || heads[queue].order == 0)
            continue;
        if (older(queue, oldest))
            oldest = queue;
        if (service.priority && older(queue, oldestPriority))
            oldestPriority = queue;
        if (!service.priority && nowMs - heads[queue].issuedMs >= priorityLimitMs)
            otherPastLimit = true;
    }
    return oldestPriority == noQueue || otherPastLimit ? oldest : oldestPriority;
}

std::optional<QList<CounterRouting::Service>>
CounterRouting::readLine(QByteArrayView line, quint8 counter, QString &why) {
    if (line.trimmed().isEmpty())
        return QList<Service>{{counter, false}};
    QList<Service> read;
    // `item` is a view into the list that split() returns; that list lives until the loop ends, so
    // `item` must not be kept beyond it.
    for (QByteArrayView item : QByteArray(line.toByteArray()).split(',')) {
        item = item.trimmed();
        Service service;
        // Spaces may stand on either side of the mark: " 5 !" is service 5 with priority.
        if (item.endsWith('!')) {
            service.priority = true;
            item = item.chopped(1).trimmed();
        }
        const std::optional<long long> number = readDigits(item);
        // An empty item fails here too, so "2,,5" and "2,5," are refused as a whole.
        if (!number || *number < 1 || *number > counterCount) {
            why = QStringLiteral("„%1” nem 1 és 8 közötti ügyszám")
                      .arg(fromCodepage(item.toByteArray()));
            return std::nullopt;
        }
        // The file counts services from 1 and the queues count from 0: "5" becomes queue 4.
        service.queue = quint8(*number - 1);
        for (const Service &earlier : read)
            if (earlier.queue == service.queue) {
                why = QStringLiteral("a(z) %1. ügy kétszer szerepel").arg(*number);
                return std::nullopt;
            }
        read.append(service);
    }
    return read;
}

QByteArray CounterRouting::line(const QList<Service> &services) {
    QByteArray text;
    for (const Service &service : services) {
        if (!text.isEmpty())
            text += ',';
        text += QByteArray::number(service.queue + 1);
        if (service.priority)
            text += '!';
    }
    return text;
}

// Gives milliseconds: "!15" is 900000 and "!0:30" is 30000. "1440" and "1440:00" are the longest
// limits taken; "1440:01" is refused.
std::optional<qint64> CounterRouting::readLimit(QByteArrayView line, QString &why) {
    QByteArrayView text = line.trimmed();
    if (text.startsWith('!'))
        text = text.sliced(1).trimmed();
    const qsizetype colon = text.indexOf(':');
    const QByteArrayView minutesText = colon < 0 ? text : text.first(colon);
    // Without a colon the seconds are a single "0", which is why the two-digit rule below applies
    // only when there is a colon. It refuses "0:5", which could be meant as 5 or 50 seconds.
    const QByteArrayView secondsText = colon < 0 ? QByteArrayView("0") : text.sliced(colon + 1);
    const std::optional<long long> minutes = readDigits(minutesText);
    const std::optional<long long> seconds = readDigits(secondsText);
    constexpr long long dayMinutes = 24 * 60;
    if (!minutes || !seconds || (colon >= 0 && secondsText.size() != 2) || *seconds > 59 ||
        *minutes > dayMinutes || (*minutes == dayMinutes && *seconds > 0) ||
        (*minutes == 0 && *seconds == 0)) {
        why = QStringLiteral("az elsőbbség korlátja („%1”) nem perc (pl. 15) vagy perc:mp "
                             "(pl. 0:30), legfeljebb egy nap")
                  .arg(fromCodepage(text.toByteArray()));
        return std::nullopt;
    }
    return (*minutes * 60 + *seconds) * 1000;
}

CounterRouting CounterRouting::read(const QList<QByteArray> &lines, QStringList &problems) {
    CounterRouting routing;
    bool limitGiven = false;
    int counter = 0;
    for (int row = 0; row < lines.size(); ++row) {
        QString why;
        if (isLimitLine(lines[row])) {
            if (limitGiven)
                problems << QStringLiteral("%1. sor: az elsőbbség korlátja kétszer szerepel")
                                .arg(row + 1);
            else if (const auto limit = readLimit(lines[row], why))
                routing.priorityLimitMs = *limit;
            else
                problems << QStringLiteral("%1. sor: %2").arg(row + 1).arg(why);
            // Set after a bad limit line too, so a second one is reported as a repeat and not read
            // in its place.
            limitGiven = true;
            continue;
        }
        if (counter >= counterCount) {
            // Blank lines after the last counter's are no problem, only ones with content.
            if (!lines[row].trimmed().isEmpty())
                problems
                    << QStringLiteral("%1. sor: csak %2 pult van").arg(row + 1).arg(counterCount);
            continue;
        }
        if (const auto services = readLine(lines[row], quint8(counter), why))
            routing.services[counter] = *services;
        else
            problems << QStringLiteral("%1. sor: %2").arg(row + 1).arg(why);
        // A bad line uses up its counter as well; otherwise the lines after it would each go to
        // the counter before their own.
        ++counter;
    }
    return routing;
}
