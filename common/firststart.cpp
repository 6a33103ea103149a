// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/firststart.h"

#include <algorithm>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

// Fills a new data folder with the installed example files and composes the notice about it.
// prepareFirstStart acts only when --user-data is set: it finds the source folder from the
// program's own location, has the files copied, and turns the copied and failed names into text. A
// single example name already present in the target stops the whole copy, and a missing or empty
// source folder leaves the result empty.
QStringList copyExamplesIntoFreshFolder(const QString &examples, const QString &workdir,
                                        QStringList &failed) {
    const QStringList names = QDir(examples).entryList(QDir::Files, QDir::Name);
    const QDir target(workdir);
    if (std::any_of(names.begin(), names.end(),
                    [&](const QString &name) { return target.exists(name); }))
        return {};
    QStringList copied;
    for (const QString &name : names) {
        // QFile::copy never replaces a file that exists.
        QFile example(QDir(examples).filePath(name));
        if (example.copy(target.filePath(name)))
            copied.append(name);
        else
            failed.append(QStringLiteral("%1 (%2)").arg(name, example.errorString()));
    }
    return copied;
}

QString installedExamplesFolder(const QString &name) {
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("../share/%1/examples").arg(name));
}

FirstStart prepareFirstStart(const QCommandLineParser &options, const QString &workdir,
                             const QString &name) {
    if (!options.isSet(QStringLiteral("user-data")))
        return {};
    // The path is built through "..", so cleaning it turns /usr/bin/../share/vorenta/examples into
    // /usr/share/vorenta/examples before it appears in the notice.
    const QString examples = QDir::cleanPath(installedExamplesFolder(name));
    QStringList failed;
    const QStringList copied = copyExamplesIntoFreshFolder(examples, workdir, failed);
    FirstStart result;
    if (!copied.isEmpty())
        result.line = QStringLiteral("Első indítás: a mintafájlok átmásolva innen: %1: %2.")
                          .arg(examples, copied.join(QStringLiteral(", ")));
    // Copying goes on after a failure, so both sentences can occur in one line; the space is put
    // between them only when the first is there.
    if (!failed.isEmpty()) {
        result.examplesMissing = true;
        result.line += QStringLiteral("%1Első indítás: a mintafájlok nem másolhatók át innen: %2 "
                                      "ide: %3: %4. Másolja át őket kézzel, vagy indítsa a "
                                      "programot egy írható mappában.")
                           .arg(result.line.isEmpty() ? QString() : QStringLiteral(" "), examples,
                                workdir, failed.join(QStringLiteral(", ")));
    }
    return result;
}
