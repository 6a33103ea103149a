// SPDX-License-Identifier: GPL-3.0-or-later
// The voice sample list file as "Betöltés" shows it in the list. The list lives on from
// input to input, as it does in the server.
#include "fuzz/support/fuzzworkspace.h"
#include "server/core/serversettings.h"
#include "server/voice/voicesamplelist.h"
#include "support/scriptedprompts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ServerSettings settings(fuzzFolder());
    static ScriptedPrompts prompts;
    static VoiceSampleList list(settings, prompts);
    list.showList(fuzzInput(data, size));
    list.wavPath(0);
    list.wavPath(VoiceSampleList::sampleCount - 1);
    return 0;
}
