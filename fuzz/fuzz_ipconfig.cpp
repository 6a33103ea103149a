// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's settings file ipconfig.dat as the terminal loads it at start-up.
#include "fuzz/support/fuzzworkspace.h"
#include "terminal/terminalsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    writeFuzzFile(QStringLiteral("ipconfig.dat"), fuzzInput(data, size));
    TerminalSettings settings(fuzzFolder());
    if (!settings.load()) {
        settings.ipconfigrec.serverhost();
        settings.ipconfigrec.serverport();
        settings.ipconfigrec.clerkindex();
    }
    return 0;
}
