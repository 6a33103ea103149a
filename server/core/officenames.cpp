// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/officenames.h"

#include "common/codepage.h"
#include "server/core/texttables.h"

// Takes a decoded snapshot of the text tables, from which the label methods build numbered names
// without going back to the tables.
OfficeNames OfficeNames::from(const TextTables &texts) {
    OfficeNames names;
    for (int index = 0; index < 8; ++index) {
        names.services[index] = fromCodepage(texts.buttonText(index, 0)).trimmed();
        names.counters[index] = fromCodepage(texts.counterName(index)).trimmed();
    }
    names.office = fromCodepage(texts.headerLine(0)).trimmed();
    return names;
}

QString OfficeNames::serviceLabel(int index) const {
    // at() throws std::out_of_range for an index outside 0 to 7.
    const QString &name = services.at(index);
    // The name goes in last, so a "%1" typed in it is not replaced.
    return name.isEmpty() ? QString::number(index + 1)
                          : QStringLiteral("%1. %2").arg(index + 1).arg(name);
}

QString OfficeNames::counterLabel(int index) const {
    const QString &name = counters.at(index);
    // Labels count from 1: index 2 without a name gives "3. pult".
    return name.isEmpty() ? QStringLiteral("%1. pult").arg(index + 1)
                          : QStringLiteral("%1. %2").arg(index + 1).arg(name);
}
