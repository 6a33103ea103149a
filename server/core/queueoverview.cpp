// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/queueoverview.h"

#include "common/codepage.h"
#include "server/core/queues.h"
#include "server/core/texttables.h"

#include <QStringList>

// Turns the queues and the call table into a table of ready-made texts. The constructor fills the
// rows, data() serves only these stored texts, and refresh() builds each row anew and compares it
// with the stored one. A change in the queues therefore stays invisible until refresh() runs. Both
// sources are kept by reference and must outlive the model.
QueueOverview::QueueOverview(const Queues &queues, const TextTables &texts, QObject *parent)
    : QAbstractTableModel(parent), queues(queues), texts(texts) {
    for (quint8 queue = 0; queue < rows.size(); ++queue)
        rows[queue] = readRow(queue);
}

int QueueOverview::rowCount(const QModelIndex &parent) const {
    // The cells of a flat table have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(rows.size());
}

int QueueOverview::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : columns;
}

QVariant QueueOverview::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return rows[size_t(index.row())][size_t(index.column())];
}

QVariant QueueOverview::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return QStringLiteral("%1.").arg(section + 1);
    static const std::array<QString, columns> titles{
        QStringLiteral("Szolgáltatás"), QStringLiteral("Várakozik"),
        QStringLiteral("Várakozó sorszámok"), QStringLiteral("Hívás a pultnál")};
    return section >= 0 && section < columns ? titles[size_t(section)] : QVariant();
}

void QueueOverview::refresh() {
    for (quint8 queue = 0; queue < rows.size(); ++queue) {
        Row now = readRow(queue);
        for (int column = 0; column < columns; ++column) {
            if (now[size_t(column)] == rows[queue][size_t(column)])
                continue;
            // Stored before the signal, because a connected view may call data() while the signal
            // is being handled.
            rows[queue][size_t(column)] = now[size_t(column)];
            const QModelIndex cell = index(queue, column);
            Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
        }
    }
}

QueueOverview::Row QueueOverview::readRow(quint8 queue) const {
    // An empty queue returns 0xFFFF, whose high half is 0, so it needs no case of its own.
    const auto waiting = quint16(queues.getfifostatus(queue) >> 16);
    QStringList tickets;
    for (quint16 place = 0; place < std::min<int>(waiting, shownTickets); ++place)
        tickets << QString::number(queues.waitingTicket(queue, place));
    // With 34 waiting, the first 30 are listed and this adds "… és még 4".
    if (waiting > shownTickets)
        tickets << QStringLiteral("… és még %1").arg(waiting - shownTickets);
    // A call not yet announced goes out as often as it has left; an announced one has
    // only its repeats left.
    QStringList calls;
    // The calls come out by ticket number, not in the order they were asked for. A free entry's
    // counter is 255, which matches no row.
    for (quint16 ticket = 1; ticket <= Queues::highestTicket; ++ticket) {
        const Queues::CallEntry entry = queues.callEntry(ticket);
        if (entry.counter != queue)
            continue;
        calls << (entry.announced
                      ? QStringLiteral("%1 (ismétlés még %2×)").arg(ticket).arg(entry.remaining)
                      : QStringLiteral("%1 (hívásra vár)").arg(ticket));
    }
    const QString text = fromCodepage(texts.buttonText(queue, 0)).trimmed();
    return {text.isEmpty() ? QStringLiteral("%1.").arg(queue + 1) : text, QString::number(waiting),
            tickets.join(QStringLiteral(", ")), calls.join(QStringLiteral(", "))};
}
