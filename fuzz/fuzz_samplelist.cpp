// The voice sample list file as "Betöltés" loads it into the list.
#include "fuzz/support/fuzzworkspace.h"
#include "server/core/serversettings.h"
#include "server/voice/voicesamplelist.h"
#include "support/scriptedprompts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = writeFuzzFile(QStringLiteral("samples.lst"), fuzzInput(data, size));
    ServerSettings settings(fuzzFolder());
    ScriptedPrompts prompts;
    prompts.openAnswers = {path};
    VoiceSampleList list(settings, prompts);
    list.Betlts2Click();
    list.wavPath(0);
    list.wavPath(VoiceSampleList::sampleCount - 1);
    return 0;
}
