#include "terminal/setuppassword.h"

#include "common/textfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace {
// The stored line: "pbkdf2-sha256:<iterations>:<salt, base64>:<hash, base64>".
const QByteArray scheme = QByteArrayLiteral("pbkdf2-sha256");
constexpr int iterations = 100000;
constexpr int saltSize = 16;
constexpr int hashSize = 32;

QByteArray derive(const QString &password, const QByteArray &salt, int rounds) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              rounds, hashSize);
}

// Takes as long for a wrong guess as for a right one.
bool sameBytes(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size())
        return false;
    char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= char(a[i] ^ b[i]);
    return difference == 0;
}

struct StoredHash {
    int rounds = 0;
    QByteArray salt;
    QByteArray hash;
};

std::optional<StoredHash> readStoredHash(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> parts = file.readAll().trimmed().split(':');
    if (parts.size() != 4 || parts[0] != scheme)
        return std::nullopt;
    bool ok = false;
    StoredHash stored{parts[1].toInt(&ok), QByteArray::fromBase64(parts[2]),
                      QByteArray::fromBase64(parts[3])};
    if (!ok || stored.rounds < 1 || stored.salt.isEmpty() || stored.hash.size() != hashSize)
        return std::nullopt;
    return stored;
}
} // namespace

SetupPassword::SetupPassword(const QString &filePath) : path(filePath) {}

bool SetupPassword::matches(const QString &text) const {
    const std::optional<StoredHash> stored = readStoredHash(path);
    if (!stored)
        return text == factoryPassword;
    return sameBytes(derive(text, stored->salt, stored->rounds), stored->hash);
}

bool SetupPassword::change(const QString &password, QString *errorText) {
    QByteArray salt(saltSize, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()),
                                          saltSize / sizeof(quint32));
    const QByteArray line = scheme + ':' + QByteArray::number(iterations) + ':' + salt.toBase64() +
                            ':' + derive(password, salt, iterations).toBase64() + "\r\n";
    return writeWholeFile(path, line, errorText);
}
