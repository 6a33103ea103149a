// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/counterservices.h"

#include "common/codepage.h"
#include "common/prompts.h"
#include "common/textfile.h"
#include "server/core/serversettings.h"

#include <QFile>

namespace {
const QString fileName = QStringLiteral("pultok.txt");
} // namespace

CounterServices::CounterServices(const ServerSettings &settings, Prompts &prompts, QObject *parent)
    : QObject(parent), grid(2, limitRow + 1, 1, 1), settings(settings), prompts(prompts) {
    grid.setCell(0, 0, "Pult");
    // The cells hold codepage bytes, like the lines of the file, so accented titles are converted
    // first.
    grid.setCell(1, 0, toCodepage(QStringLiteral("Ügyek (pl. 2,5!)")));
    for (int counter = 0; counter < counterCount; ++counter)
        grid.setCell(0, counter + 1, QByteArray::number(counter + 1) + '.');
    grid.setCell(0, limitRow, toCodepage(QStringLiteral("Elsőbbség")));
}

// An equal routing emits nothing. The new one is stored before the signal, so a receiver that
// calls routing() already gets it.
void CounterServices::putInForce(const CounterRouting &routing) {
    if (routing == inForce)
        return;
    inForce = routing;
    Q_EMIT routingChanged(inForce);
}

// The table shows each counter's line as it was read, bad ones included, so they can be corrected
// there, while the routing in force has the defaults in their place.
QString CounterServices::take(const QByteArray &content) {
    const QList<QByteArray> lines = splitLines(content);
    int counter = 0;
    std::optional<QByteArray> limit; // the first limit line's, the one read
    for (const QByteArray &line : lines) {
        if (CounterRouting::isLimitLine(line)) {
            // The table holds the limit without its mark, "! 0:30" as "0:30", and save() puts the
            // "!" back.
            if (!limit)
                limit = line.trimmed().sliced(1).trimmed();
        } else if (counter < counterCount)
            grid.setCell(1, ++counter, line);
    }
    // Clears the rows that a shorter content doesn't reach, or they would keep the lines of an
    // earlier one. Counter 1 is in row 1, hence the increment before use.
    while (counter < counterCount)
        grid.setCell(1, ++counter, {});
    grid.setCell(1, limitRow, limit.value_or(QByteArray()));
    QStringList problems;
    const CounterRouting routing = CounterRouting::read(lines, problems);
    putInForce(routing);
    if (problems.isEmpty())
        return {};
    return QStringLiteral("A pultok ügyei (%1) hibás sorokat tartalmaznak; ezek a pultok a saját "
                          "ügyüket szolgálják ki, hibás elsőbbségi korlát helyett 15 perc "
                          "érvényes: %2.")
        .arg(settings.filePath(fileName), problems.join(QStringLiteral("; ")));
}

void CounterServices::load(QStringList *unshown) {
    QFile file(settings.filePath(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        // An empty content also resets the table and the routing that an earlier load left.
        take({});
        return;
    }
    const QString problems = take(file.readAll());
    if (problems.isEmpty())
        return;
    if (unshown)
        unshown->append(problems);
    else
        prompts.error(problems);
}

bool CounterServices::save() {
    QList<QByteArray> lines;
    // Empty rows are written as empty lines, because a line's position tells its counter: without
    // row 2's line, row 3's would be read as counter 2's.
    for (int counter = 0; counter < counterCount; ++counter)
        lines << grid.cell(1, counter + 1).trimmed();
    // An empty limit keeps the usual one and writes no line for it.
    if (const QByteArray limit = grid.cell(1, limitRow).trimmed(); !limit.isEmpty())
        lines << '!' + limit;
    QStringList problems;
    // The lines are checked by the same reader that load() uses, so what is saved here is judged
    // alike at the next start.
    const CounterRouting routing = CounterRouting::read(lines, problems);
    const QString path = settings.filePath(fileName);
    if (!problems.isEmpty()) {
        prompts.error(QStringLiteral("A pultok ügyei nem kerültek mentésre (%1), hibás sorok: %2.")
                          .arg(path, problems.join(QStringLiteral("; "))));
        return false;
    }
    if (!writeWholeFile(path, joinLines(lines))) {
        prompts.error(QStringLiteral("Cannot create file %1.").arg(path));
        return false;
    }
    // Comes after the write, so a failed one leaves the former routing in force.
    putInForce(routing);
    return true;
}
