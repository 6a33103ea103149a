// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/voiceset/voicememorybuild.h"

#include "common/prompts.h"
#include "server/core/serversettings.h"
#include "server/voice/promimage.h"
#include "server/voice/promimagebuilder.h"
#include "server/voice/voicesamplelist.h"

#include <QFile>
#include <QStringList>

namespace {
// The operator of an unattended build: picks the list file when "Betöltés" asks for
// one and writes down every error box.
class ListFilePrompts : public Prompts {
public:
    explicit ListFilePrompts(const QString &listFile) : listFile(listFile) {}

    // Collected instead of shown; buildVoiceMemory() joins them, one per line, into its error
    // text.
    void error(const QString &text) override { errors << text; }
    void information(const QString &, const QString &) override {}
    bool warningYesCancel(const QString &) override { return false; }
    QString openFileName() override { return listFile; }
    QString saveFileName(const QString &) override { return {}; }

    QStringList errors;

private:
    QString listFile;
};
} // namespace

std::optional<QByteArray> buildVoiceMemory(const QString &listFile, const QString &workdir,
                                           QString *error) {
    ListFilePrompts prompts(listFile);
    const ServerSettings settings(workdir);
    // The list and the builder share these settings and prompts, and the builder fills the same
    // image whose directory is read at the end.
    VoiceSampleList list(settings, prompts);
    PromImage image;
    PromImageBuilder builder(settings, list, image, prompts);
    list.Betlts2Click();
    // Loading is judged by whether the list now holds the requested path, an exact string
    // comparison. If it doesn't, the build is not started.
    if (list.listfile() != listFile || !builder.sszellts1Click()) {
        *error = prompts.errors.join(QLatin1Char('\n'));
        return std::nullopt;
    }
    // The data pages are read back from the file in the working folder, while the directory comes
    // from the image in memory.
    QFile data(settings.filePath(PromImage::dataFileName));
    if (!data.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(data.fileName(), data.errorString());
        return std::nullopt;
    }
    // The directory must come first, as VoiceMemory::loadFile() expects it ahead of the data
    // pages.
    return image.promdir() + data.readAll();
}
