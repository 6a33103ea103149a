// SPDX-License-Identifier: GPL-3.0-or-later
// The assembly of the units' replies on the bus: the input's first byte is the kind of
// the message the server last sent, the second chooses how the rest is cut into the
// chunks the serial line delivers (1 to 16 bytes each); every chunk is one
// received-characters event of the port, and the server acts on what it assembled.
#include "fuzz/support/fuzzworkspace.h"
#include "server/server.h"
#include "support/scriptedprompts.h"
#include "support/server/fakeserialport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ScriptedPrompts prompts;
    static FakeSerialPort port;
    static Server server(fuzzFolder(), prompts, port);
    if (size < 2)
        return 0;
    if (!port.isOpen())
        port.open(QStringLiteral("fuzz"));
    server.bus.msgtype = data[0];
    server.bus.waitreply = 1;
    quint32 split = data[1];
    for (size_t at = 2; at < size;) {
        split = split * 1103515245u + 12345u;
        const size_t length = std::min<size_t>(1 + (split >> 16) % 16, size - at);
        port.deliver(QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(length)));
        at += length;
    }
    port.discardInput();
    port.written.clear();
    port.calls.clear();
    prompts.errors.clear();
    prompts.informations.clear();
    prompts.warnings.clear();
    return 0;
}
