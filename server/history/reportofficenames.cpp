// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/reportofficenames.h"

#include "common/prompts.h"
#include "server/core/serversettings.h"
#include "server/core/texttables.h"

#include <QFile>

namespace {
// The tables are only read here, and each on its own, so nothing ever asks the
// operator anything.
class NoOperator final : public Prompts {
public:
    void error(const QString &) override {}
    void information(const QString &, const QString &) override {}
    bool warningYesCancel(const QString &) override { return false; }
    QString openFileName() override { return {}; }
    QString saveFileName(const QString &) override { return {}; }
};
} // namespace

// Fills a TextTables from the files as raw bytes through its own take methods, then picks the
// names out once both files have been tried.
OfficeNames readOfficeNames(const QString &workdir) {
    const ServerSettings settings(workdir);
    NoOperator prompts;
    // The tables are given the settings and the prompts, so both are declared before them and
    // outlive them.
    TextTables texts(settings, prompts);
    // One reader serves both tables, with the take method passed as a member pointer. A file that
    // does not open is skipped without a word, and the other one is still read.
    const auto readInto = [&](const QString &fileName,
                              void (TextTables::*take)(const QByteArray &)) {
        QFile file(settings.filePath(fileName));
        if (file.open(QIODevice::ReadOnly))
            (texts.*take)(file.readAll());
    };
    readInto(QStringLiteral("irodak.txt"), &TextTables::takeNames);
    readInto(QStringLiteral("buttontext.txt"), &TextTables::takeButtons);
    return OfficeNames::from(texts);
}
