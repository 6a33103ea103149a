// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/reportcommand.h"

#include "server/history/dayreport.h"
#include "server/history/dayreporttext.h"
#include "server/history/eventscsv.h"
#include "server/history/historydatabase.h"
#include "server/history/historyintegrity.h"
#include "server/history/reportofficenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// Prints one day's figures or events from a ticket history without changing it. The day is settled
// first, then a path that can be read is chosen, the file there is checked for damage, and only
// then is a read-only connection opened and its result sent to `out`. Messages go to `err`. A bad
// date gives 2 before the folder is looked at; a failure after that gives 1.
std::optional<QDate> reportDay(const QString &dayText, QTextStream &err) {
    const QDate day =
        dayText.isEmpty() ? QDate::currentDate() : QDate::fromString(dayText, Qt::ISODate);
    if (day.isValid())
        return day;
    err << "Not a date: " << dayText << " (expected YYYY-MM-DD).\n";
    return std::nullopt;
}

int runHistoryReport(const QString &workdir, const QString &dayText, bool csv, QTextStream &out,
                     QTextStream &err) {
    const std::optional<QDate> asked = reportDay(dayText, err);
    if (!asked)
        return 2;
    const QDate day = *asked;
    const QString inFolder = QDir(workdir).filePath(QString::fromLatin1(historydatabase::fileName));
    // A log left by a killed server without its shared-memory file can only be read by
    // making that file anew: the report reads a copy instead and leaves the folder as it
    // found it.
    QTemporaryDir copyFolder;
    QString path = inFolder;
    if (QFileInfo::exists(inFolder + QStringLiteral("-wal")) &&
        !QFileInfo::exists(inFolder + QStringLiteral("-shm"))) {
        // SQLite finds a log by the database's own name plus "-wal", so both copies need matching
        // names; without the log, the copy would lack the commits it still holds.
        path = copyFolder.filePath(QString::fromLatin1(historydatabase::fileName));
        if (!QFile::copy(inFolder, path) ||
            !QFile::copy(inFolder + QStringLiteral("-wal"), path + QStringLiteral("-wal"))) {
            err << "Cannot copy the ticket history " << inFolder << " to read it.\n";
            return 1;
        }
    }
    const QString connectionName = QStringLiteral("history-report");
    QString damage;
    if (QFileInfo::exists(path) && !historyFileIntact(path, true, damage)) {
        // The message names the file in the folder, not `path`, since the copy is gone once this
        // function returns.
        err << "The ticket history " << inFolder << " is damaged (" << damage
            << "). Start the server in this folder once: it moves the damaged file aside "
               "under a dated name and keeps what can still be read in a new "
            << historydatabase::fileName << ".\n";
        return 1;
    }
    int code = 0;
    {
        QString error;
        // Qt wants no QSqlDatabase handle left when its connection is removed, so `db` lives in
        // this block and ends before close().
        const QSqlDatabase db = historydatabase::open(path, connectionName, true, error);
        if (!db.isOpen()) {
            code = 1;
        } else if (csv) {
            if (!writeEventsCsv(db, day, out, error))
                code = 1;
        } else if (const std::optional<DayReport> report =
                       readDayReport(db, day, QDate::currentDate(), error)) {
            out << dayReportText(*report, readOfficeNames(workdir));
        } else {
            code = 1;
        }
        if (code != 0)
            err << "Cannot read the ticket history " << inFolder << ": " << error << ".\n";
    }
    historydatabase::close(connectionName);
    return code;
}
