// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The password that opens setup mode. It is kept beside ipconfig.dat in its own small
// file as a salted PBKDF2-SHA256 hash, never as the password itself. While no password
// was ever set (no file, or a file that can't be read as a hash) the factory password
// opens setup mode.
class SetupPassword {
public:
    static inline const QString fileName = QStringLiteral("setuppassword.txt");
    static inline const QString factoryPassword = QStringLiteral("Ravos907");

    explicit SetupPassword(const QString &filePath);

    // Compared character for character, upper and lower case distinct.
    bool matches(const QString &text) const;
    // Stores the hash of a new password with a fresh salt. Returns false when the file
    // can't be written, with the system's description in `errorText`.
    bool change(const QString &password, QString *errorText);

private:
    QString path;
};
