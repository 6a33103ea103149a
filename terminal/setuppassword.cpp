// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/setuppassword.h"

#include "common/textfile.h"
#include "terminal/storedpasswordhash.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace {
// Used for new hashes only: matches() takes the count stored in the file, so changing this value
// leaves existing files readable.
constexpr int iterations = 100000;
// Must stay a multiple of 4, because the salt is filled in 32-bit words: 16 bytes are 4 words.
constexpr int saltSize = 16;

QByteArray derive(const QString &password, const QByteArray &salt, int rounds) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              rounds, StoredPasswordHash::hashSize);
}

// Takes as long for a wrong guess as for a right one.
bool sameBytes(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size())
        return false;
    char difference = 0;
    // Every byte is visited and the differing bits are collected, with no early exit: 0x41 against
    // 0x43 leaves 0x02 set, whatever follows.
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= char(a[i] ^ b[i]);
    return difference == 0;
}

// A file that can't be opened and one that can't be parsed give the same empty result, which sends
// matches() to the factory password.
std::optional<StoredPasswordHash> readStoredHash(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return readStoredPasswordHash(file.readAll());
}
} // namespace

SetupPassword::SetupPassword(const QString &filePath) : path(filePath) {}

bool SetupPassword::matches(const QString &text) const {
    const std::optional<StoredPasswordHash> stored = readStoredHash(path);
    if (!stored)
        return text == factoryPassword;
    return sameBytes(derive(text, stored->salt, stored->rounds), stored->hash);
}

bool SetupPassword::change(const QString &password, QString *errorText) {
    QByteArray salt(saltSize, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()),
                                          saltSize / sizeof(quint32));
    // Base64 never contains a colon, so the reader can split the line into its four parts; it
    // trims the line end first.
    const QByteArray line = StoredPasswordHash::scheme + ':' + QByteArray::number(iterations) +
                            ':' + salt.toBase64() + ':' +
                            derive(password, salt, iterations).toBase64() + "\r\n";
    return writeWholeFile(path, line, errorText);
}
