// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/texttables.h"

#include "common/codepage.h"
#include "common/prompts.h"
#include "common/textfile.h"
#include "server/core/serversettings.h"

#include <QFile>

namespace {
// Moves the texts between the three grids and two line-based files in the working folder. A text
// is known only by its line position: load passes a file's content to takeNames or takeButtons,
// which put each line into its cell, and save collects the cells in that same order. A change to
// the order on one side therefore needs the same change on the other, or texts end up at the wrong
// button or counter.
const QString namesFileName = QStringLiteral("irodak.txt");
const QString buttonsFileName = QStringLiteral("buttontext.txt");
} // namespace

TextTables::TextTables(const ServerSettings &settings, Prompts &prompts, QObject *parent)
    : QObject(parent), buttonGrid(3, buttonCount + 1, 1, 1), headerGrid(1, headerLineCount, 0, 0),
      namesGrid(3, counterCount, 1, 0), settings(settings), prompts(prompts) {
    // Written with setCell, because setData refuses the fixed title row and label column.
    buttonGrid.setCell(0, 0, "NR.");
    buttonGrid.setCell(1, 0, toCodepage(QStringLiteral("          Szöveg első sor")));
    buttonGrid.setCell(2, 0, toCodepage(QStringLiteral("        Szöveg második sor")));
    for (int button = 0; button < buttonCount; ++button)
        buttonGrid.setCell(0, button + 1, QByteArray::number(button + 1) + '.');
    // This grid has no title row, so counter 0 sits in row 0 under the label 1.
    for (int counter = 0; counter < counterCount; ++counter)
        namesGrid.setCell(0, counter, QByteArray::number(counter + 1));
    namesGrid.setUnselectableColumn(2);
}

QByteArray TextTables::buttonText(int button, int line) const {
    return buttonGrid.cell(line + 1, button + 1);
}

QByteArray TextTables::headerLine(int line) const {
    return headerGrid.cell(0, line);
}

QByteArray TextTables::counterName(int counter) const {
    return namesGrid.cell(1, counter);
}

void TextTables::setLivenessMark(int counter, const QByteArray &mark) {
    namesGrid.setCell(2, counter, mark);
}

bool TextTables::load(QStringList *unshown) {
    const auto cannotOpen = [&](const QString &path) {
        const QString text = QStringLiteral("Cannot open file %1.").arg(path);
        if (unshown)
            unshown->append(text);
        else
            prompts.error(text);
    };
    // The content is taken over only after the file has opened, so a failed open leaves the cells
    // of that table as they were.
    const auto readInto = [&](const QString &fileName,
                              void (TextTables::*take)(const QByteArray &)) {
        const QString path = settings.filePath(fileName);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            cannotOpen(path);
            return false;
        }
        (this->*take)(file.readAll());
        return true;
    };
    if (readInto(namesFileName, &TextTables::takeNames))
        return readInto(buttonsFileName, &TextTables::takeButtons);
    // Without the names the button texts stay empty, but a missing buttontext.txt is
    // reported as well, so that the operator learns of both files at once.
    const QString buttonsPath = settings.filePath(buttonsFileName);
    if (!QFile::exists(buttonsPath))
        cannotOpen(buttonsPath);
    return false;
}

void TextTables::takeNames(const QByteArray &content) {
    const QList<QByteArray> lines = splitLines(content);
    // A missing line reads as an empty text, so a short file clears the remaining names instead of
    // keeping old ones; lines past the eighth are ignored.
    for (int counter = 0; counter < counterCount; ++counter)
        namesGrid.setCell(1, counter, lines.value(counter));
}

void TextTables::takeButtons(const QByteArray &content) {
    const QList<QByteArray> lines = splitLines(content);
    for (int button = 0; button < buttonCount; ++button) {
        buttonGrid.setCell(1, button + 1, lines.value(2 * button));
        buttonGrid.setCell(2, button + 1, lines.value(2 * button + 1));
    }
    // The header lines follow the 16 button lines, at positions 16 to 18.
    for (int line = 0; line < headerLineCount; ++line)
        headerGrid.setCell(0, line, lines.value(2 * buttonCount + line));
}

bool TextTables::save() {
    const auto writeLines = [&](const QString &fileName, const QList<QByteArray> &lines) {
        const QString path = settings.filePath(fileName);
        if (writeWholeFile(path, joinLines(lines)))
            return true;
        prompts.error(QStringLiteral("Cannot create file %1.").arg(path));
        return false;
    };

    // Empty texts are added as well, since leaving one out would shift every text after it by a
    // line.
    QList<QByteArray> buttonLines;
    for (int button = 0; button < buttonCount; ++button)
        buttonLines << buttonText(button, 0) << buttonText(button, 1);
    for (int line = 0; line < headerLineCount; ++line)
        buttonLines << headerLine(line);
    // The names file is not touched when this one fails, so the folder can then hold the old state
    // of both.
    if (!writeLines(buttonsFileName, buttonLines))
        return false;

    QList<QByteArray> nameLines;
    for (int counter = 0; counter < counterCount; ++counter)
        nameLines << counterName(counter);
    return writeLines(namesFileName, nameLines);
}
