// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/core/textgridmodel.h"

#include <array>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class Prompts;
class ServerSettings;

// The voice sample list of the "Hangletöltés" page: one grid row per sample number
// $00. to $83. with a description, the WAV file's path and, after a build, the sample's
// start page and length. The grid is its only store; list files keep the descriptions
// and paths, two lines per sample.
class VoiceSampleList : public QObject {
    Q_OBJECT
public:
    VoiceSampleList(const ServerSettings &settings, Prompts &prompts, QObject *parent = nullptr);

    static constexpr int sampleCount = 132;
    static constexpr int textColumn = 1;
    static constexpr int pathColumn = 2;
    static constexpr int startColumn = 3;
    static constexpr int lengthColumn = 4;
    static constexpr std::array<int, 5> columnWidths{30, 100, 642, 80, 80};

    // 5 columns x 133 rows; row 0 holds the titles, row r belongs to sample r - 1.
    TextGridModel StringGrid1;

    // "$0A." for sample 10: the row label, also used in the row-clearing question.
    static QString sampleLabel(int sample);

    QString wavPath(int sample) const;
    // Column 2 of every row: the WAV path of each sample number.
    QStringList wavPaths() const;
    // The same paths as a sample list file holds them, read as "Betöltés" reads it.
    static QStringList wavPathsOf(const QByteArray &listContent);
    void setStartPage(int sample, qint64 page);
    void setLength(int sample, qint64 bytes);
    // Columns 3 and 4 of every row: a build that can't write its image puts back what
    // they showed, so that they keep describing the image that stays.
    QList<QByteArray> buildColumns() const;
    void restoreBuildColumns(const QList<QByteArray> &columns);

    // The list file last loaded or saved under a name; empty until then.
    const QString &listfile() const { return listFileName; }
    // The row of the most recent cell selection; 0 before the first.
    int selrow() const { return selectedRow; }
    // Whether "Sor törlése" and "Mentés" may be chosen.
    bool sortorles1Enabled() const { return rowClearing; }
    bool Ments1Enabled() const { return saving; }

    // The operator selects the cell at grid column and row (row 1 to 132). Returns
    // whether the cell may become the selected one: the build's columns can't. Picking
    // a cell of the path column shows the file dialog every time.
    bool StringGrid1SelectCell(int column, int row);

    // Fills the grid's text and path columns from the lines of a sample list file.
    void showList(const QByteArray &content);

    // "Betöltés", "Mentés", "Mentés mint.." and "Sor törlése".
    void Betlts2Click();
    void Ments1Click();
    void Mentsmint1Click();
    void sortorles1Click();

Q_SIGNALS:
    // "Sor törlése" or "Mentés" changed whether it may be chosen.
    void menuChanged();

private:
    bool loadFrom(const QString &path);
    bool saveTo(const QString &path);
    void rememberListFile(const QString &path);

    const ServerSettings &settings;
    Prompts &prompts;
    QString listFileName;
    int selectedRow = 0;
    bool rowClearing = false;
    bool saving = false;
};
