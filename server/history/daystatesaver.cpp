// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/daystatesaver.h"

#include "server/core/folderidentity.h"

#include <algorithm>
#include <fcntl.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <unistd.h>

namespace {
// A day of a busy office is some thousand events of about 100 bytes.
constexpr qint64 largestState = 64 << 20;

QString userFolder(const char *variable, const QString &otherwise) {
    const QString configured = qEnvironmentVariable(variable);
    return QDir(configured.isEmpty() ? otherwise : configured).filePath(QStringLiteral("vorenta"));
}

// The folder's identity with its birth time, or where the file system keeps none, with
// its inode's generation number: a folder made later that happens to get the inode of a
// deleted one is another folder, and must not take up its numbers, while the same folder
// reached by another path (mounted elsewhere) finds its state. Where the file system
// keeps neither, the folder's path tells them apart instead.
QString fallbackName(const QString &workdir) {
    std::optional<QString> lasting = folderBirthIdentity(workdir);
    if (!lasting)
        lasting = folderGenerationIdentity(workdir);
    QString name = lasting.value_or(folderIdentity(workdir));
    if (!lasting) {
        const QDir folder(workdir);
        const QString canonical = folder.canonicalPath();
        const QByteArray path = (canonical.isEmpty() ? folder.absolutePath() : canonical).toUtf8();
        name += QLatin1Char('-') +
                QString::fromLatin1(
                    QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(12));
    }
    return name + QLatin1Char('-') + QString::fromLatin1(DayStateSaver::fileName);
}

// The rename is on the disk only once the folder is synced.
bool syncFolder(const QString &path) {
    const int folder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (folder < 0)
        return false;
    const bool synced = ::fsync(folder) == 0;
    ::close(folder);
    return synced;
}

// A folder made for the state is on the disk only once the folder holding it is synced,
// as a renamed file is: the state's folder is synced into its parent (an earlier run may
// have made it and been cut off before), and so is each folder made above it.
bool makeDurableFolder(const QString &path, QString &why) {
    const QString folder = QDir(path).absolutePath();
    QStringList made{folder};
    for (QString above = QFileInfo(folder).path(); !QFileInfo::exists(above);
         above = QFileInfo(above).path())
        made.prepend(above);
    if (!QDir().mkpath(folder)) {
        why = QStringLiteral("cannot make the folder %1").arg(folder);
        return false;
    }
    for (const QString &each : made)
        if (!syncFolder(QFileInfo(each).path())) {
            why = QStringLiteral("cannot sync the folder of %1").arg(each);
            return false;
        }
    return true;
}

bool saveTo(const QString &path, const QByteArray &text, QString &why) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit()) {
        if (syncFolder(QFileInfo(path).absolutePath()))
            return true;
        why = QStringLiteral("cannot sync the folder of %1").arg(path);
        return false;
    }
    why = file.errorString();
    return false;
}
} // namespace

DayStateSaver::DayStateSaver(const QString &workdir, QObject *parent)
    : QThread(parent), files(places(workdir)) {}

DayStateSaver::~DayStateSaver() {
    // The order matters: without stop() the wait would not end, and a QThread must not be
    // destroyed while it runs.
    stop();
    wait();
}

QStringList DayStateSaver::places(const QString &workdir) {
    const QString name = fallbackName(workdir);
    return {
        QDir(workdir).filePath(QString::fromLatin1(fileName)),
        QDir(userFolder("XDG_STATE_HOME", QDir::home().filePath(QStringLiteral(".local/state"))))
            .filePath(name),
        QDir(userFolder("XDG_RUNTIME_DIR",
                        QDir::temp().filePath(
                            QStringLiteral("vorenta-runtime-%1").arg(QString::number(::getuid())))))
            .filePath(name)};
}

QList<DayState> DayStateSaver::readAll(const QString &workdir, QStringList &problems) {
    QList<DayState> states;
    const QString folder = folderIdentity(workdir);
    for (const QString &path : places(workdir)) {
        QFile file(path);
        if (!file.exists())
            continue;
        const std::optional<DayState> state = file.open(QIODevice::ReadOnly)
                                                  ? DayState::fromText(file.read(largestState))
                                                  : std::nullopt;
        if (!state)
            problems.append(QStringLiteral("%1 sérült, nem használható").arg(path));
        else if (state->folder != folder)
            problems.append(QStringLiteral("%1 egy másik mappáé (%2, ez a mappa: %3), nem "
                                           "használható")
                                .arg(path, state->folder, folder));
        else
            states.append(*state);
    }
    return states;
}

void DayStateSaver::begin(const DayState &state, qint64 coveredThrough) {
    {
        const std::lock_guard lock(mutex);
        started = state;
        startedThrough = coveredThrough;
        appended.clear();
        appendedClock.reset();
    }
    changed.notify_one();
}

void DayStateSaver::append(const HistoryItem &event, const ClockReading &clock) {
    {
        const std::lock_guard lock(mutex);
        appended.append(event);
        appendedClock = clock;
    }
    changed.notify_one();
}

void DayStateSaver::stop() {
    {
        const std::lock_guard lock(mutex);
        stopRequested = true;
    }
    changed.notify_one();
}

void DayStateSaver::run() {
    int place = 0;
    DayState state;
    qint64 covered = 0;
    while (true) {
        QList<HistoryItem> events;
        bool stopping = false;
        bool fresh = false;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return started || !appended.isEmpty() || stopRequested; });
            if (started) {
                state = *started;
                covered = startedThrough;
                started.reset();
                fresh = true;
            }
            events.swap(appended);
            if (appendedClock)
                state.clock = appendedClock;
            appendedClock.reset();
            stopping = stopRequested;
        }
        for (const HistoryItem &event : events)
            state.append(event);
        if (fresh || !events.isEmpty()) {
            QString why;
            const int savedAt = save(state.toText(), why);
            if (savedAt >= 0) {
                synced.store(std::max({synced.load(), state.highestSeq(), covered}));
                Q_EMIT saved();
            }
            if (savedAt != place) {
                place = savedAt;
                Q_EMIT placeChanged(savedAt < 0 ? QString() : files[savedAt], why);
            }
        }
        if (stopping)
            break;
    }
}

int DayStateSaver::save(const QByteArray &text, QString &why) {
    for (int i = 0; i < files.size(); ++i) {
        QString error;
        // The folders outside the working folder are made (and made durable) once a run.
        if (i > 0 && !foldersMade.contains(i)) {
            if (!makeDurableFolder(QFileInfo(files[i]).path(), error)) {
                if (why.isEmpty())
                    why = error;
                continue;
            }
            foldersMade.insert(i);
        }
        if (!saveTo(files[i], text, error)) {
            if (why.isEmpty())
                why = error;
            continue;
        }
        // Once a place earlier in the list takes the state again, the copies kept further
        // on while it could not are out of date: they go, so that they can never add
        // stale events in its stead.
        bool left = false;
        if (fallbacksMayExist || i > 0)
            for (int later = i + 1; later < files.size(); ++later)
                left = (!QFile::remove(files[later]) && QFile::exists(files[later])) || left;
        fallbacksMayExist = i > 0 || left;
        return i;
    }
    return -1;
}
