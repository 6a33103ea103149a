// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal pair standing in for the bus: the program opens the slave by its
// path, the test plays the units on the master. Write to the master only once the
// program has opened the slave (until then the line echoes), and close the program's
// port before this pair goes.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return master >= 0; }
    const QString &slavePath() const { return path; }

    void writeToMaster(const QByteArray &bytes);
    // What the program wrote, up to `count` bytes, waiting at most `timeoutMs` while the
    // event loop runs (Qt writes from there).
    QByteArray readFromMaster(qsizetype count, int timeoutMs);
    // The units' end goes away: the system refuses every further write to the slave.
    void hangUp();

private:
    int master = -1;
    int slave = -1;
    QString path;
};
