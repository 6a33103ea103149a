// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// A settings file's value as it stands in the file: one with commas comes from QSettings
// as a list of its parts, which this joins again.
inline QString wholeValue(const QVariant &value) {
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',')
                                                    : value.toString();
}
