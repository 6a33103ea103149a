// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/voice/voicesamplelist.h"

#include "common/codepage.h"
#include "common/prompts.h"
#include "common/textfile.h"
#include "server/core/serversettings.h"

#include <QFile>

// Keeps the sample list in a grid model and moves it between that grid, list files and callers
// that want paths. Sample s is in row s + 1 throughout. Cells hold code-page bytes: paths are
// converted when they come from the file dialog and when they are handed out, while list files are
// read and written as they are. A load or a save under a name that succeeds sets the file that
// plain saving writes to. The two menu flags start false, turn true once and are announced by
// menuChanged().
VoiceSampleList::VoiceSampleList(const ServerSettings &settings, Prompts &prompts, QObject *parent)
    : QObject(parent), StringGrid1(int(columnWidths.size()), sampleCount + 1, 0, 1),
      settings(settings), prompts(prompts) {
    StringGrid1.setCell(0, 0, "NR.");
    StringGrid1.setCell(textColumn, 0, toCodepage(QStringLiteral("    Szöveg")));
    StringGrid1.setCell(pathColumn, 0,
                        QByteArray(67, ' ') + "Hangminta-file (15625Hz, 16 bit mono PCM)");
    StringGrid1.setCell(startColumn, 0, "PROMSTART:");
    StringGrid1.setCell(lengthColumn, 0, "     Hossz:");
    for (int sample = 0; sample < sampleCount; ++sample)
        StringGrid1.setCell(0, sample + 1, toCodepage(sampleLabel(sample)));
    // The labels can be selected but not edited; the build's columns only show results.
    StringGrid1.setColumnFlags(0, Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    StringGrid1.setColumnFlags(startColumn, Qt::ItemIsEnabled);
    StringGrid1.setColumnFlags(lengthColumn, Qt::ItemIsEnabled);
}

namespace {
// A list file holds two lines per sample, its description and then its WAV path.
int pathLine(int sample) {
    return 2 * sample + 1;
}
} // namespace

QString VoiceSampleList::sampleLabel(int sample) {
    // Two hexadecimal digits, padded with a zero: sample 10 gives "$0A.", sample 131 gives "$83.".
    return QStringLiteral("$%1.").arg(sample, 2, 16, QLatin1Char('0')).toUpper();
}

QString VoiceSampleList::wavPath(int sample) const {
    return fromCodepage(StringGrid1.cell(pathColumn, sample + 1));
}

// Rows without a file stay in the result as empty strings, so that an index is still the sample
// number.
QStringList VoiceSampleList::wavPaths() const {
    QStringList paths;
    for (int sample = 0; sample < sampleCount; ++sample)
        paths << wavPath(sample);
    return paths;
}

// value() yields an empty line past the end, so a short or empty file still gives one entry for
// each sample.
QStringList VoiceSampleList::wavPathsOf(const QByteArray &listContent) {
    const QList<QByteArray> lines = splitLines(listContent);
    QStringList paths;
    for (int sample = 0; sample < sampleCount; ++sample)
        paths << fromCodepage(lines.value(pathLine(sample)));
    return paths;
}

void VoiceSampleList::setStartPage(int sample, qint64 page) {
    StringGrid1.setCell(startColumn, sample + 1, QByteArray::number(page));
}

void VoiceSampleList::setLength(int sample, qint64 bytes) {
    StringGrid1.setCell(lengthColumn, sample + 1, QByteArray::number(bytes));
}

// Two cells per row, start page before length: row 3 is at indexes 4 and 5. restoreBuildColumns()
// relies on this order.
QList<QByteArray> VoiceSampleList::buildColumns() const {
    QList<QByteArray> columns;
    for (int row = 1; row <= sampleCount; ++row)
        columns << StringGrid1.cell(startColumn, row) << StringGrid1.cell(lengthColumn, row);
    return columns;
}

void VoiceSampleList::restoreBuildColumns(const QList<QByteArray> &columns) {
    for (int row = 1; row <= sampleCount; ++row) {
        StringGrid1.setCell(startColumn, row, columns.value(2 * (row - 1)));
        StringGrid1.setCell(lengthColumn, row, columns.value(2 * (row - 1) + 1));
    }
}

bool VoiceSampleList::StringGrid1SelectCell(int column, int row) {
    // A cell of the build's columns is refused, yet its row still counts as selected for clearing.
    const bool maySelect = column != startColumn && column != lengthColumn;
    if (!rowClearing) {
        // Set before the signal, so that a slot asking sortorles1Enabled() already gets the new
        // answer.
        rowClearing = true;
        Q_EMIT menuChanged();
    }
    selectedRow = row;
    if (column == pathColumn) {
        const QString path = prompts.openFileName();
        // An empty path means that no file was chosen; the cell then keeps the path it had.
        if (!path.isEmpty())
            StringGrid1.setCell(pathColumn, row, toCodepage(path));
    }
    return maySelect;
}

void VoiceSampleList::Betlts2Click() {
    const QString path = prompts.openFileName();
    // A failed load leaves the earlier list file name in place, so plain saving still goes there.
    if (!path.isEmpty() && loadFrom(path))
        rememberListFile(path);
}

void VoiceSampleList::Ments1Click() {
    // saveTo() reports its own failure. Ments1Enabled() turns true only together with a remembered
    // name, which this call needs.
    saveTo(listFileName);
}

void VoiceSampleList::Mentsmint1Click() {
    const QString path = prompts.saveFileName(settings.workdir());
    if (!path.isEmpty() && saveTo(path))
        rememberListFile(path);
}

void VoiceSampleList::sortorles1Click() {
    // 0 means that nothing has been selected yet. Going on would clear the titles in row 0.
    if (selectedRow == 0)
        return;
    const QString question =
        QStringLiteral("Biztosan törli a %1 sor adsatait?").arg(sampleLabel(selectedRow - 1));
    if (!prompts.warningYesCancel(question))
        return;
    // Only the description and path go; the start page and length keep describing the last build.
    StringGrid1.setCell(textColumn, selectedRow, {});
    StringGrid1.setCell(pathColumn, selectedRow, {});
}

bool VoiceSampleList::loadFrom(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        prompts.error(QStringLiteral("Cannot open file %1. %2").arg(path, file.errorString()));
        return false;
    }
    const QByteArray content = file.readAll();
    // readAll() can return part of the file on an error, so this is checked before the grid is
    // changed.
    if (file.error() != QFileDevice::NoError) {
        prompts.error(QStringLiteral("Cannot read file %1. %2").arg(path, file.errorString()));
        return false;
    }
    showList(content);
    return true;
}

void VoiceSampleList::showList(const QByteArray &content) {
    const QList<QByteArray> lines = splitLines(content);
    for (int sample = 0; sample < sampleCount; ++sample) {
        // Lines missing at the end of the file empty their cells, so nothing of the previous list
        // remains in these two columns.
        StringGrid1.setCell(textColumn, sample + 1, lines.value(2 * sample));
        StringGrid1.setCell(pathColumn, sample + 1, lines.value(pathLine(sample)));
    }
}

// Empty rows are written too, because a line's position is all that ties it to its sample number.
bool VoiceSampleList::saveTo(const QString &path) {
    QList<QByteArray> lines;
    for (int row = 1; row <= sampleCount; ++row)
        lines << StringGrid1.cell(textColumn, row) << StringGrid1.cell(pathColumn, row);
    QString reason;
    if (writeWholeFile(path, joinLines(lines), &reason))
        return true;
    prompts.error(QStringLiteral("Cannot create file %1. %2").arg(path, reason));
    return false;
}

void VoiceSampleList::rememberListFile(const QString &path) {
    listFileName = path;
    // The name changes at each call, but the signal is needed only when the menu entry first
    // becomes available.
    if (!saving) {
        saving = true;
        Q_EMIT menuChanged();
    }
}
