// The WAV reader and the image layout: the input is the WAV file of the first sample of
// the list, and "Összeállítás" reads it, lays the image out and writes its data pages.
#include "fuzz/support/fuzzworkspace.h"
#include "server/core/serversettings.h"
#include "server/voice/promimage.h"
#include "server/voice/promimagebuilder.h"
#include "server/voice/voicesamplelist.h"
#include "support/scriptedprompts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = writeFuzzFile(QStringLiteral("sample.wav"), fuzzInput(data, size));
    ServerSettings settings(fuzzFolder());
    ScriptedPrompts prompts;
    VoiceSampleList list(settings, prompts);
    list.StringGrid1.setCell(VoiceSampleList::pathColumn, 1, path.toUtf8());
    PromImage image;
    PromImageBuilder builder(settings, list, image, prompts);
    builder.sszellts1Click();
    return 0;
}
