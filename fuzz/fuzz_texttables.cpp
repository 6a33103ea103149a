// The server's text tables irodak.txt and buttontext.txt as the server loads them: the
// input up to its first NUL byte is irodak.txt, the rest buttontext.txt.
#include "fuzz/support/fuzzworkspace.h"
#include "server/core/serversettings.h"
#include "server/core/texttables.h"
#include "support/scriptedprompts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input = fuzzInput(data, size);
    const qsizetype split = input.contains('\0') ? input.indexOf('\0') : input.size();
    writeFuzzFile(QStringLiteral("irodak.txt"), input.left(split));
    writeFuzzFile(QStringLiteral("buttontext.txt"), input.mid(split + 1));
    ServerSettings settings(fuzzFolder());
    ScriptedPrompts prompts;
    TextTables texts(settings, prompts);
    texts.load();
    for (int counter = 0; counter < TextTables::counterCount; ++counter)
        texts.counterName(counter);
    for (int line = 0; line < TextTables::headerLineCount; ++line)
        texts.headerLine(line);
    return 0;
}
