// SPDX-License-Identifier: GPL-3.0-or-later
// The server's settings file configdata.dat as the server loads it at start-up.
#include "fuzz/support/fuzzworkspace.h"
#include "server/core/serversettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    writeFuzzFile(QStringLiteral("configdata.dat"), fuzzInput(data, size));
    ServerSettings settings(fuzzFolder());
    settings.load();
    return 0;
}
