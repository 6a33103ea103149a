// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/workingfolder.h"

#include "common/prompts.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>

namespace {
// Picks the program's working folder from the command line and moves the process into it.
// addWorkingFolderOptions() must run before the parser parses, since chosenWorkingFolder() asks
// for the same two options. That function only computes a path or an error text;
// enterWorkingFolder() calls it and either shows the error or creates the folder and makes it
// current.
const QString workdirOption = QStringLiteral("workdir");
const QString userDataOption = QStringLiteral("user-data");
} // namespace

std::optional<QString> chosenWorkingFolder(const QCommandLineParser &parser, const QString &name,
                                           QString &error) {
    const bool workdirSet = parser.isSet(workdirOption);
    const bool userDataSet = parser.isSet(userDataOption);
    // Asking for both is refused, so neither option silently wins over the other.
    if (workdirSet && userDataSet) {
        error = QStringLiteral("A --workdir és a --user-data közül csak az egyik adható meg.");
        return std::nullopt;
    }
    if (userDataSet) {
        // Without either variable the data folder would be "//.local/share", below the
        // root folder: say why instead.
        if (qEnvironmentVariableIsEmpty("XDG_DATA_HOME") && qEnvironmentVariableIsEmpty("HOME")) {
            error = QStringLiteral("A --user-data a felhasználó adatkönyvtárában dolgozna, de a "
                                   "HOME környezeti változó nincs beállítva (és az "
                                   "XDG_DATA_HOME sem). Adja meg a --workdir kapcsolóval a "
                                   "munkakönyvtárat.");
            return std::nullopt;
        }
        // With XDG_DATA_HOME set to /data and the name demo, this gives /data/demo.
        return QDir::cleanPath(
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                .filePath(name));
    }
    if (!workdirSet)
        return QDir::currentPath();
    const QString folder = parser.value(workdirOption);
    // An empty value, as in "--workdir=", would otherwise resolve to the current folder and pass
    // unnoticed.
    if (folder.isEmpty()) {
        error = QStringLiteral("A --workdir után meg kell adni a munkakönyvtárat.");
        return std::nullopt;
    }
    // A relative folder counts from the current directory, so this must run before
    // enterWorkingFolder() changes it: in /srv, "data" gives /srv/data. An absolute folder is
    // kept.
    return QDir::current().absoluteFilePath(folder);
}

void addWorkingFolderOptions(QCommandLineParser &parser, const QString &name) {
    parser.addOption({workdirOption,
                      QStringLiteral("Work in <folder> instead of the folder the program is "
                                     "started in; the folder is created if it is missing."),
                      QStringLiteral("folder")});
    parser.addOption({userDataOption,
                      QStringLiteral("Work in the user's data folder, $XDG_DATA_HOME/%1 or else "
                                     "~/.local/share/%1, created if it is missing. The menu entry "
                                     "starts the program so.")
                          .arg(name)});
}

std::optional<QString> enterWorkingFolder(const QCommandLineParser &parser, const QString &name,
                                          Prompts &prompts) {
    QString error;
    const std::optional<QString> folder = chosenWorkingFolder(parser, name, error);
    if (!folder) {
        prompts.error(error);
        return std::nullopt;
    }
    // mkpath also creates missing parents and succeeds when the folder exists already. It has to
    // come first, because setCurrent fails on a missing folder.
    if (!QDir().mkpath(*folder) || !QDir::setCurrent(*folder)) {
        prompts.error(QStringLiteral("A munkakönyvtár nem hozható létre vagy nem érhető el: %1")
                          .arg(QDir::toNativeSeparators(*folder)));
        return std::nullopt;
    }
    // Read back after the change, so the result is the directory entered; its spelling can differ
    // from the chosen path where a symbolic link was followed.
    return QDir::currentPath();
}
