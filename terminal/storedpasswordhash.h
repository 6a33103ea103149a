// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QByteArray>

// The content of setuppassword.txt: one line
// "pbkdf2-sha256:<iterations>:<salt, base64>:<hash, base64>".
struct StoredPasswordHash {
    static inline const QByteArray scheme = QByteArrayLiteral("pbkdf2-sha256");
    static constexpr int hashSize = 32;

    int rounds = 0;
    QByteArray salt;
    QByteArray hash;
};

// Reads the file's content; nothing when it is not such a line (other scheme, a count
// that is no positive number, an empty salt, a hash of another size).
std::optional<StoredPasswordHash> readStoredPasswordHash(const QByteArray &content);
