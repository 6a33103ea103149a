// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A voice download from a server in this process, on the real serial adapter, into the
// unit simulator program playing the line at its real speed on a pseudo-terminal: the
// end-to-end run of the download and the ground of its benchmark.
struct LineSpeedDownload {
    // Runs the download of an image of `prompages` pages, the units turning the line
    // round `turnaroundMs` after each chunk; `abortAfterPages` > 0 presses
    // "Megszakítás" once the unit has acknowledged that many pages and then polls the
    // printer once.
    LineSpeedDownload(const QString &simulator, int prompages, int turnaroundMs,
                      int abortAfterPages = 0);

    // Empty when the download went as asked; otherwise what went wrong.
    QString failure;
    // From "Letöltés" to the download's end.
    double seconds = 0;
    // The bytes on the line in both directions: the command, the header, the pages and
    // one reply for each.
    qint64 lineBytes = 0;
    // What the line needs for those bytes alone at 38400 bit/s, 10 bits a byte.
    double lineSeconds() const { return double(lineBytes) * 10 / 38400; }
    // After an abort: the poll sent next was answered within a second.
    bool pollAnsweredAfterAbort = false;
    // What the unit simulator printed.
    QString trace;
};
