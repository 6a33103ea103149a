// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Which services (queues) each counter takes its customers from, as pultok.txt says:
// one line per counter, counter 1 first, the service numbers 1 to 8 separated by commas
// ("2, 5!"). A "!" after a number makes that service go first at this counter. A
// counter without a line, or with an empty one, serves its own service. A line that
// starts with "!" is no counter's: it says how long a ticket may wait at most because
// priority services go before it, in minutes ("!15") or minutes and seconds ("!0:30").
struct CounterRouting {
    static constexpr int counterCount = 8;
    static constexpr qint64 defaultPriorityLimitMs = 15 * 60 * 1000;
    struct Service {
        quint8 queue = 0;
        bool priority = false;
        bool operator==(const Service &) const = default;
    };

    // Each counter's services in the order its line gives them.
    std::array<QList<Service>, counterCount> services;
    // How long a ticket may wait at most because a priority service goes before it.
    qint64 priorityLimitMs = defaultPriorityLimitMs;

    // Every counter serves its own service.
    CounterRouting();

    bool serves(quint8 counter, quint8 queue) const;

    // The oldest waiting ticket of a queue, as a counter's choice of its next ticket sees
    // it: its place in the day's issue order (0: the queue is empty) and when it was issued.
    struct Head {
        quint32 order = 0;
        qint64 issuedMs = 0;
    };
    static constexpr quint8 noQueue = 255;
    // The queue counter `counter` takes its next ticket from at `nowMs`: the oldest ticket
    // of its priority services, unless a ticket of its other services has waited past the
    // limit, else the oldest of all its services; noQueue when none of them has a ticket.
    quint8 nextQueue(quint8 counter, const std::array<Head, counterCount> &heads,
                     qint64 nowMs) const;

    // One line of the file. Nothing, with `why` set, when it names no service 1 to 8,
    // names one twice or holds anything else; an empty line gives the counter's own.
    static std::optional<QList<Service>> readLine(QByteArrayView line, quint8 counter,
                                                  QString &why);
    // The line as the file keeps it ("2,5!").
    static QByteArray line(const QList<Service> &services);

    // The routing a whole file's lines give; what is wrong with each bad line goes to
    // `problems` ("3. sor: ..."), and its counter serves its own service.
    static CounterRouting read(const QList<QByteArray> &lines, QStringList &problems);

    static bool isLimitLine(QByteArrayView line) { return line.trimmed().startsWith('!'); }
    // The limit a "!" line gives: whole minutes, or minutes and two-digit seconds, more
    // than nothing and at most a day. Nothing, with `why` set, otherwise.
    static std::optional<qint64> readLimit(QByteArrayView line, QString &why);

    bool operator==(const CounterRouting &) const = default;
};
