// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/escposreader.h"

#include <QHash>

namespace {
// Code page 852 (Latin-2), as its published chart gives the Hungarian letters.
const QHash<quint8, QChar> &page852() {
    // Holds just the eighteen Hungarian letters, accented capitals included, so read() refuses
    // other bytes from 0x80 up even where the page has a character for them.
    static const QHash<quint8, QChar> letters{
        {0xA0, u'á'}, {0x82, u'é'}, {0xA1, u'í'}, {0xA2, u'ó'}, {0x94, u'ö'}, {0x8B, u'ő'},
        {0xA3, u'ú'}, {0x81, u'ü'}, {0xFB, u'ű'}, {0xB5, u'Á'}, {0x90, u'É'}, {0xD6, u'Í'},
        {0xE0, u'Ó'}, {0x99, u'Ö'}, {0x8A, u'Ő'}, {0xE9, u'Ú'}, {0x9A, u'Ü'}, {0xEB, u'Ű'}};
    return letters;
}

// The bytes of a cut, GS V m [n], by its mode m: a plain cut or one that feeds first; 0
// for a mode the command reference does not give.
qsizetype cutBytes(quint8 m) {
    // 48 and 49 are the ASCII digits 0 and 1, accepted as the same modes as the bytes 0 and 1.
    if (m == 0 || m == 1 || m == 48 || m == 49)
        return 3;
    // The feeding modes carry the extra byte n, so 1D 56 41 03 is four bytes long where 1D 56 00
    // is three.
    return m == 65 || m == 66 ? 4 : 0;
}
} // namespace

QStringList EscPosReceipt::texts() const {
    QStringList out;
    for (const Line &line : lines)
        if (!line.text.isEmpty())
            out << line.text;
    return out;
}

QList<QByteArray> EscPosReceipt::tickets(const QByteArray &stream) {
    QList<QByteArray> out;
    qsizetype start = 0;
    for (qsizetype at = 0; at + 1 < stream.size(); ++at) {
        // A cut, GS V, ends a ticket.
        if (stream[at] != 0x1D || stream[at + 1] != 'V' || at + 2 >= stream.size())
            continue;
        const qsizetype length = cutBytes(quint8(stream[at + 2]));
        // A cut with an unknown mode or a missing byte does not split: its bytes stay in the
        // ticket, where read() can report them.
        if (length == 0 || at + length > stream.size())
            continue;
        // The cut belongs to the ticket it ends. With "A", LF, 1D 56 00, "B", LF the cut is found
        // at 2, the first ticket is bytes 0 to 4, and start becomes 5.
        out << stream.mid(start, at + length - start);
        start = at + length;
        // One less than the length, because the loop's own ++at takes the last byte of the cut.
        at += length - 1;
    }
    // Bytes after the last cut form a ticket without one; a stream that ends in a cut, or is
    // empty, adds nothing here.
    if (start < stream.size())
        out << stream.mid(start);
    return out;
}

std::optional<EscPosReceipt> EscPosReceipt::read(const QByteArray &bytes, QString &error) {
    EscPosReceipt receipt;
    Line line;
    // Size, mode and centring are the printer's state: they outlast a line feed and a cut, and
    // change only by a command.
    int size = 0x00;
    int mode = 0x00;
    bool centred = false;
    QByteArray stored;
    qsizetype at = 0;
    // Since `at` moves on only after a command has been checked in full, the position reported is
    // where the faulty command begins, not the byte inside it.
    const auto fail = [&](const QString &why) {
        error = QStringLiteral("at byte %1: %2").arg(at).arg(why);
        return std::nullopt;
    };
    // Counts from the start of the command, its prefix included. byte() does no range check of its
    // own, so this has to come first.
    const auto need = [&](qsizetype n) {
        return at + n <= bytes.size();
    };
    // Unsigned, because a plain char may be negative from 0x80 up and would then fail the
    // comparisons below.
    const auto byte = [&](qsizetype offset) {
        return quint8(bytes[at + offset]);
    };
    while (at < bytes.size()) {
        const quint8 b = byte(0);
        if (b == 0x1B) { // ESC
            if (!need(2))
                return fail(QStringLiteral("ESC cut short"));
            const quint8 c = byte(1);
            if (c == '@') {
                receipt.initialized = true;
                // Resets the settings for what follows; lines already read, the cut count and the
                // stored QR data stay.
                size = mode = 0;
                centred = false;
                receipt.codePage = 0;
                at += 2;
            } else if (c == 't' || c == 'a' || c == '!') {
                if (!need(3))
                    return fail(QStringLiteral("ESC %1 cut short").arg(QChar(c)));
                const quint8 n = byte(2);
                if (c == 't')
                    receipt.codePage = n;
                else if (c == 'a')
                    centred = n == 1 || n == '1';
                else
                    mode = n;
                at += 3;
            } else {
                return fail(QStringLiteral("unknown ESC %1").arg(c));
            }
        } else if (b == 0x1D) { // GS
            if (!need(2))
                return fail(QStringLiteral("GS cut short"));
            const quint8 c = byte(1);
            if (c == '!') {
                if (!need(3))
                    return fail(QStringLiteral("GS ! cut short"));
                size = byte(2);
                at += 3;
            } else if (c == 'V') {
                if (!need(3))
                    return fail(QStringLiteral("GS V cut short"));
                const qsizetype length = cutBytes(byte(2));
                if (length == 0 || !need(length))
                    return fail(QStringLiteral("GS V with m=%1").arg(byte(2)));
                at += length;
                ++receipt.cuts;
                receipt.printedAfterCut = false;
            } else if (c == '(' && need(5) && byte(2) == 'k') {
                // The length is little-endian and counts from byte 5 on, so 03 00 means three
                // parameter bytes and a command of 5 + 3 = 8 bytes.
                const int length = byte(3) + 256 * byte(4);
                // Two is the least that holds cn and fn, which are read next as bytes 5 and 6.
                if (length < 2 || !need(5 + length))
                    return fail(QStringLiteral("GS ( k cut short"));
                if (byte(5) != 49)
                    return fail(QStringLiteral("GS ( k for a symbol other than QR"));
                const quint8 fn = byte(6);
                if (fn == 80) { // store: m = 48, then the data
                    if (byte(7) != 48)
                        return fail(QStringLiteral("QR store with m != 48"));
                    // The length also counts cn, fn and m, hence the 3 taken off: a length of 8
                    // leaves five bytes of data, starting at byte 8.
                    stored = bytes.mid(at + 8, length - 3);
                } else if (fn == 81) { // print what was stored
                    // Printing does not clear the store, so a second print command adds the same
                    // data to qrCodes again.
                    if (stored.isEmpty())
                        return fail(QStringLiteral("QR printed with nothing stored"));
                    receipt.qrCodes << stored;
                    receipt.printedAfterCut = true;
                } else if (fn == 65) { // model: n1 49, 50 or 51, n2 0
                    if (length != 4 || byte(7) < 49 || byte(7) > 51)
                        return fail(QStringLiteral("QR model"));
                } else if (fn == 67) { // module size 1 to 16
                    if (length != 3 || byte(7) < 1 || byte(7) > 16)
                        return fail(QStringLiteral("QR module size"));
                } else if (fn == 69) { // error correction 48 to 51
                    if (length != 3 || byte(7) < 48 || byte(7) > 51)
                        return fail(QStringLiteral("QR error correction"));
                } else {
                    return fail(QStringLiteral("QR function %1").arg(fn));
                }
                at += 5 + length;
            } else {
                return fail(QStringLiteral("unknown GS %1").arg(c));
            }
        } else if (b == 0x0A) {
            // An empty line is kept too, with the default style, as it still feeds paper; texts()
            // leaves it out.
            receipt.lines << line;
            line = {};
            ++at;
        } else if (b < 0x20 || b == 0x7F) {
            return fail(QStringLiteral("control byte %1").arg(b, 2, 16, QLatin1Char('0')));
        } else {
            QChar letter;
            // ASCII reads the same under any code page, while higher bytes need page 18 selected
            // first: after ESC t 18, A0 reads as á.
            if (b < 0x80)
                letter = QChar(b);
            else if (receipt.codePage == 18 && page852().contains(b))
                letter = page852().value(b);
            else
                return fail(QStringLiteral("byte %1 outside page %2's letters")
                                .arg(b, 2, 16, QLatin1Char('0'))
                                .arg(receipt.codePage));
            // A line takes its style from its first character, and a change later in the same line
            // is not recorded. A size of 0x11 gives width 1 + 1 = 2 and height 1 + 1 = 2.
            if (line.text.isEmpty()) {
                line.width = (size >> 4) + 1;
                line.height = (size & 0x07) + 1;
                line.emphasized = (mode & 0x08) != 0;
                line.centred = centred;
            }
            line.text += letter;
            receipt.printedAfterCut = true;
            ++at;
        }
    }
    // Text counts as printed only when a line feed ends it, so leftover text is an error.
    if (!line.text.isEmpty())
        return fail(QStringLiteral("text without its line feed: ") + line.text);
    return receipt;
}
