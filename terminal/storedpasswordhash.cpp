// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/storedpasswordhash.h"

#include <QList>

// Trims the line end, splits at the colons and decodes the parts, giving a result only when every
// check passes, so callers never see a half-filled hash.
std::optional<StoredPasswordHash> readStoredPasswordHash(const QByteArray &content) {
    const QList<QByteArray> parts = content.trimmed().split(':');
    if (parts.size() != 4 || parts[0] != StoredPasswordHash::scheme)
        return std::nullopt;
    bool ok = false;
    StoredPasswordHash stored{parts[1].toInt(&ok), QByteArray::fromBase64(parts[2]),
                              QByteArray::fromBase64(parts[3])};
    // A count such as "12x" clears ok, and "0" is caught by the lower bound.
    if (!ok || stored.rounds < 1 || stored.salt.isEmpty() ||
        stored.hash.size() != StoredPasswordHash::hashSize)
        return std::nullopt;
    return stored;
}
