// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>

// Reads a receipt printer's ESC/POS byte stream as the printer would, written from the
// public command reference and nothing else: ESC @ (initialize), ESC t (code page),
// ESC a (justification), ESC ! (print mode), GS ! (character size), GS ( k with cn 49
// (QR code: model, module size, error correction, store, print), GS V (cut) and LF. A
// byte it does not know, a command cut short or a letter outside the code page is an
// error, so a stream that reads is one a printer prints as intended.
struct EscPosReceipt {
    struct Line {
        QString text;
        int width = 1;  // character width multiple
        int height = 1; // character height multiple
        bool emphasized = false;
        bool centred = false;
    };
    QList<Line> lines;
    // The data of each QR code printed, in order.
    QList<QByteArray> qrCodes;
    int codePage = 0;
    bool initialized = false;
    // Cuts, and whether anything came after the last one.
    int cuts = 0;
    bool printedAfterCut = false;
    // Lines that hold text, without the empty ones.
    QStringList texts() const;

    // Nothing, with `error` set, when the stream is not what a printer reads cleanly.
    static std::optional<EscPosReceipt> read(const QByteArray &bytes, QString &error);
    // Splits a stream of several tickets at each cut.
    static QList<QByteArray> tickets(const QByteArray &stream);
};
