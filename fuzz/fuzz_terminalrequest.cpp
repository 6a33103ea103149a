// SPDX-License-Identifier: GPL-3.0-or-later
// The server's reader of terminal requests: every received chunk is read and acted on
// by the server's request handling, with the queues and names of a running server.
#include "common/terminalprotocol.h"
#include "fuzz/support/fuzzworkspace.h"
#include "server/server.h"
#include "server/terminals/terminalrequests.h"
#include "support/scriptedprompts.h"
#include "support/server/fakeserialport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ScriptedPrompts prompts;
    static FakeSerialPort port;
    static Server server(fuzzFolder(), prompts, port);
    static TerminalRequests requests(server.queues, server.texts, server.terminals.liveness,
                                     [] { return quint8(0); });
    const QByteArray chunk = fuzzInput(data, size);
    readTerminalRequest(chunk);
    requests.handleChunk(chunk);
    prompts.errors.clear();
    return 0;
}
