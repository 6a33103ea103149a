// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's reader of the server's replies: what a received chunk is, and the name
// and status replies with the counter-list entry made from a name.
#include "common/terminalprotocol.h"
#include "fuzz/support/fuzzworkspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray chunk = fuzzInput(data, size);
    serverReplyKind(chunk);
    if (const std::optional<NameReply> name = readNameReply(chunk))
        counterListEntry(*name);
    readStatusReply(chunk);
    return 0;
}
