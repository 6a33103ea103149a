// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/core/textgridmodel.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class Prompts;
class ServerSettings;

// The three text tables of the settings page: the ticket texts of the eight printer
// buttons, the three ticket header lines and the counter names with the terminals'
// liveness marks. The grids are their only store.
class TextTables : public QObject {
    Q_OBJECT
public:
    TextTables(const ServerSettings &settings, Prompts &prompts, QObject *parent = nullptr);

    static constexpr int buttonCount = 8;
    static constexpr int headerLineCount = 3;
    static constexpr int counterCount = 8;

    TextGridModel buttonGrid; // 3 columns x 9 rows, the first of each fixed
    TextGridModel headerGrid; // 1 column x 3 rows
    TextGridModel namesGrid;  // 3 columns x 8 rows: label, name, liveness mark

    QByteArray buttonText(int button, int line) const; // button 0..7, line 0..1
    QByteArray headerLine(int line) const;             // 0..2
    QByteArray counterName(int counter) const;         // 0..7
    void setLivenessMark(int counter, const QByteArray &mark);
    // "A" while the counter's terminal polls, blank before its first poll and once lapsed.
    QByteArray livenessMark(int counter) const { return namesGrid.cell(2, counter); }

    // Reads irodak.txt, then buttontext.txt. A file that can't be opened gets an error
    // box and ends the loading; returns false then. When irodak.txt can't be opened, a
    // missing buttontext.txt gets its box too. With `unshown` (nobody at the window, or
    // the reason told already) the texts of those boxes go there instead.
    bool load(QStringList *unshown = nullptr);
    // Fills the counter names from the lines of an irodak.txt.
    void takeNames(const QByteArray &content);
    // Fills the button texts and header lines from the lines of a buttontext.txt.
    void takeButtons(const QByteArray &content);
    // Writes buttontext.txt (19 lines), then irodak.txt (8 lines). A file that can't be
    // written gets an error box and ends the saving; returns false then.
    bool save();

private:
    const ServerSettings &settings;
    Prompts &prompts;
};
