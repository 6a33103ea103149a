// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QProcess>

class QElapsedTimer;

// The unit simulator's console trace, read as it comes and stamped with the time each
// line arrived: the button presses, the tickets printed and the display calls.
class UnitTrace : public QObject {
    Q_OBJECT
public:
    // A line of the trace as it came, kept when asked for.
    struct Line {
        qint64 atMs = 0;
        QString text;
    };
    struct Call {
        int ticket = 0;
        int counter = 0;
        qint64 atMs = 0;
    };

    UnitTrace(QProcess &units, const QElapsedTimer &clock, QObject *parent = nullptr);

    bool sawLine(const QString &start) const;

    int presses = 0;
    int pressesRefused = 0; // the printer already had its 8 presses waiting
    int pollsWithPress = 0;
    QList<int> printedNumbers;      // in the order printed ("???" as 0)
    QHash<int, qint64> printedAtMs; // the first print of each number
    QHash<int, int> buttonOf;       // the button (1 to 8) of each number's first print
    QList<Call> calls;
    bool keepLines = false;
    QList<Line> lines;

Q_SIGNALS:
    // A ticket number was printed for the first time.
    void printed(int number);
    // A display call went out: the ticket to `counter` (1 to 8).
    void called(int ticket, int counter);

private:
    void readLines();
    void readLine(const QString &line, qint64 atMs);

    QProcess &units;
    const QElapsedTimer &clock;
    QByteArray partial;
    QStringList firstLines;
};
