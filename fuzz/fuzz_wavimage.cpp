// SPDX-License-Identifier: GPL-3.0-or-later
// The WAV reader and the image layout: the input is the WAV file of the first sample of
// the list, and "Összeállítás" reads it, lays the image out and writes its data pages.
// The sample is read from memory; the list, the image and the builder live on from input
// to input, as in the server.
#include "fuzz/support/fuzzworkspace.h"
#include "server/core/serversettings.h"
#include "server/voice/promimage.h"
#include "server/voice/promimagebuilder.h"
#include "server/voice/voicesamplelist.h"
#include "support/scriptedprompts.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ServerSettings settings(fuzzFolder());
    static ScriptedPrompts prompts;
    static VoiceSampleList list(settings, prompts);
    static PromImage image;
    static PromImageBuilder builder(settings, list, image, prompts);
    static QByteArray input;
    input = fuzzInput(data, size);
    builder.readSamplesWith([](const QString &) { return std::make_unique<QBuffer>(&input); });
    list.StringGrid1.setCell(VoiceSampleList::pathColumn, 1, "sample.wav");
    builder.sszellts1Click();
    prompts.errors.clear();
    return 0;
}
