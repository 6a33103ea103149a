// SPDX-License-Identifier: GPL-3.0-or-later
// The server's text tables irodak.txt and buttontext.txt as the server takes them in:
// the input up to its first NUL byte is irodak.txt, the rest buttontext.txt. The tables
// live on from input to input, as they do in the server.
#include "fuzz/support/fuzzworkspace.h"
#include "server/core/serversettings.h"
#include "server/core/texttables.h"
#include "support/scriptedprompts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ServerSettings settings(fuzzFolder());
    static ScriptedPrompts prompts;
    static TextTables texts(settings, prompts);
    const QByteArray input = fuzzInput(data, size);
    const qsizetype split = input.contains('\0') ? input.indexOf('\0') : input.size();
    texts.takeNames(input.left(split));
    texts.takeButtons(input.mid(split + 1));
    for (int counter = 0; counter < TextTables::counterCount; ++counter)
        texts.counterName(counter);
    for (int line = 0; line < TextTables::headerLineCount; ++line)
        texts.headerLine(line);
    return 0;
}
