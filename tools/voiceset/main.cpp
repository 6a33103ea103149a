// SPDX-License-Identifier: GPL-3.0-or-later
// voice-memory: builds the units' voice memory from a voice sample list, as the server's
// "Összeállítás" does, so that the unit simulator can start with it.
#include "server/voice/promimage.h"
#include "tools/voiceset/voicememorybuild.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QTextStream>

// Takes a list path and an output path, has buildVoiceMemory() do the build in the current folder,
// and saves the returned bytes under the second path. The exit code tells a calling script where
// it stopped: 2 for a wrong number of arguments, 1 for a failed build or write, 0 once the output
// is committed. Errors go to stderr, so stdout carries just the closing summary.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("voice-memory");
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Builds the voice memory image from a voice sample list with the server's build: "
        "PROMDATA.PRO in the current folder, as the server writes it, and the whole voice "
        "memory of a unit (the directory page, then the data pages) in <memory file>, "
        "for unit-simulator --voice-memory.");
    parser.addHelpOption();
    parser.addPositionalArgument("list", "The voice sample list file (two lines a sample).");
    parser.addPositionalArgument("memory", "The voice memory file to write.");
    parser.process(app);
    QTextStream err(stderr);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 2) {
        err << "usage: voice-memory <list file> <memory file>" << Qt::endl;
        return 2;
    }

    QString error;
    const auto memory =
        buildVoiceMemory(QDir().absoluteFilePath(arguments[0]), QDir::currentPath(), &error);
    if (!memory) {
        err << "voice-memory: " << error << Qt::endl;
        return 1;
    }
    QSaveFile file(arguments[1]);
    // QSaveFile writes to a temporary file that commit() renames into place, so a failed or short
    // write leaves an earlier memory file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(*memory) != memory->size() ||
        !file.commit()) {
        err << "voice-memory: " << arguments[1] << ": " << file.errorString() << Qt::endl;
        return 1;
    }
    // The count includes the directory page: one directory page and 9 data pages print as 10.
    QTextStream(stdout) << "voice memory of " << memory->size() / PromImage::pagesize
                        << " pages in " << arguments[1] << Qt::endl;
    return 0;
}
