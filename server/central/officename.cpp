// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/central/officename.h"

#include <QRegularExpression>

namespace officename {
namespace {
// C0 and C1 controls, delete, and the bidirectional embeddings, overrides and isolates.
const QRegularExpression control(
    QStringLiteral("[\\x{0}-\\x{1f}\\x{7f}-\\x{9f}\\x{202a}-\\x{202e}\\x{2066}-\\x{2069}]"));
} // namespace

bool hasControlCharacter(const QString &text) {
    return control.match(text).hasMatch();
}

QString shown(const QString &text) {
    QString clean = text;
    return clean.replace(control, QStringLiteral("?"));
}

} // namespace officename
