#include "common/firststart.h"

#include <algorithm>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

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
        if (QFile::copy(QDir(examples).filePath(name), target.filePath(name)))
            copied.append(name);
        else
            failed.append(name);
    }
    return copied;
}

QString installedExamplesFolder(const QString &name) {
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("../share/%1/examples").arg(name));
}

QString prepareFirstStart(const QCommandLineParser &options, const QString &workdir,
                          const QString &name) {
    if (!options.isSet(QStringLiteral("user-data")))
        return {};
    const QString examples = QDir::cleanPath(installedExamplesFolder(name));
    QStringList failed;
    const QStringList copied = copyExamplesIntoFreshFolder(examples, workdir, failed);
    QString line;
    if (!copied.isEmpty())
        line = QStringLiteral("First start: example files copied from %1: %2.")
                   .arg(examples, copied.join(QStringLiteral(", ")));
    if (!failed.isEmpty())
        line += QStringLiteral("%1First start: could not copy from %2: %3.")
                    .arg(line.isEmpty() ? QString() : QStringLiteral(" "), examples,
                         failed.join(QStringLiteral(", ")));
    return line;
}
