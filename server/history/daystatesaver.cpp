// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/daystatesaver.h"

#include "server/core/folderidentity.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {
// Writes the latest DayState to disk from a worker thread and finds the newest saved one at a
// start. publish() replaces the one waiting state under the mutex and wakes run(), which writes it
// with the lock released, so a slow disk doesn't hold up the publisher. The order of places()
// matters: index 0 is the working folder's file and index 1 the fallback under the user's state
// folder, and save() tries them in that order.
QString stateFolder() {
    const QString configured = qEnvironmentVariable("XDG_STATE_HOME");
    return QDir(configured.isEmpty() ? QDir::home().filePath(QStringLiteral(".local/state"))
                                     : configured)
        .filePath(QStringLiteral("vorenta"));
}

// The folder's device and inode, and its path: a folder made later that happens to get
// the inode of a deleted one is another folder, and must not take up its numbers.
QString fallbackName(const QString &workdir) {
    const QDir folder(workdir);
    // Links are resolved, so one folder reached by two paths gets one name. The canonical path is
    // empty for a folder that doesn't exist, and then the absolute path stands in.
    const QString canonical = folder.canonicalPath();
    const QByteArray path = (canonical.isEmpty() ? folder.absolutePath() : canonical).toUtf8();
    return folderIdentity(workdir) + QLatin1Char('-') +
           QString::fromLatin1(
               QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(12)) +
           QLatin1Char('-') + QString::fromLatin1(DayStateSaver::fileName);
}

bool saveTo(const QString &path, const QByteArray &text, QString &why) {
    QSaveFile file(path);
    // QSaveFile replaces the target only in commit(), so a failed open or a short write leaves the
    // earlier file as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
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
    return {QDir(workdir).filePath(QString::fromLatin1(fileName)),
            QDir(stateFolder()).filePath(fallbackName(workdir))};
}

std::optional<DayState> DayStateSaver::readLatest(const QString &workdir, QStringList &problems) {
    std::optional<DayState> latest;
    for (const QString &path : places(workdir)) {
        QFile file(path);
        if (!file.exists())
            continue;
        // At most 1 MiB is read. A file that can't be opened is listed as a problem, just like a
        // damaged one.
        const std::optional<DayState> state =
            file.open(QIODevice::ReadOnly) ? DayState::fromText(file.read(1 << 20)) : std::nullopt;
        if (!state) {
            problems.append(path);
            continue;
        }
        // On a full tie the first place, the working folder, wins.
        if (!latest || state->day > latest->day ||
            (state->day == latest->day && state->queues.lastMs > latest->queues.lastMs))
            latest = state;
    }
    return latest;
}

void DayStateSaver::publish(const DayState &state) {
    {
        const std::lock_guard lock(mutex);
        // A state not yet picked up is overwritten here.
        waiting = state;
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
    // Starts as the working folder, so no signal goes out until a save lands somewhere else.
    int place = 0;
    while (true) {
        std::optional<DayState> state;
        bool stopping = false;
        {
            std::unique_lock lock(mutex);
            // The condition is checked before sleeping too, so a state or stop that came while the
            // thread was saving isn't missed.
            changed.wait(lock, [this] { return waiting || stopRequested; });
            // Swapping with an empty optional takes the state and clears the slot in one step.
            state.swap(waiting);
            stopping = stopRequested;
        }
        if (state) {
            QString why;
            const int savedAt = save(state->toText(), why);
            if (savedAt != place) {
                place = savedAt;
                Q_EMIT placeChanged(savedAt < 0 ? QString() : files[savedAt], why);
            }
        }
        // Checked only after the save, so a state handed over before stop() still reaches the
        // disk.
        if (stopping)
            break;
    }
}

int DayStateSaver::save(const QByteArray &text, QString &why) {
    for (int i = 0; i < files.size(); ++i) {
        QString error;
        // Only the fallback's folder is created; a missing working folder counts as a failed
        // place.
        if (i > 0)
            QDir().mkpath(QFileInfo(files[i]).path());
        if (!saveTo(files[i], text, error)) {
            // Keeps the first error, which is the working folder's.
            if (why.isEmpty())
                why = error;
            continue;
        }
        // Once the working folder takes the state again, the copy kept elsewhere while it
        // could not is out of date: it goes, so that it can never be read in its stead.
        if (i == 0 && fallbackMayExist)
            fallbackMayExist = !QFile::remove(files[1]) && QFile::exists(files[1]);
        else if (i > 0)
            fallbackMayExist = true;
        return i;
    }
    return -1;
}
