// SPDX-License-Identifier: GPL-3.0-or-later
// The assembly of the units' replies on the bus: the input's first byte chooses the kind
// of the message the server sends first (a poll, a printer command, a display call, a
// download's start), the second how the rest is cut into the chunks the serial line
// delivers (1 to 16 bytes each); every chunk is one received-characters event of the
// port, and the server acts on what it assembled. The line is shut down after each
// input, so inputs do not pile up messages.
#include "fuzz/support/fuzzworkspace.h"
#include "server/bus/devicemessages.h"
#include "server/server.h"
#include "support/scriptedprompts.h"
#include "support/server/fakeserialport.h"

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ScriptedPrompts prompts;
    static FakeSerialPort port;
    static Server server(fuzzFolder(), prompts, port);
    if (size < 2)
        return 0;
    server.settings.setComportindex(0);
    static const std::array<BusMessage, 4> first{
        BusMessage{MessageKind::Poll, statusRequestMessage()},
        BusMessage{MessageKind::PrinterCommand, frameOf("!PRINTERA", "1")},
        BusMessage{MessageKind::DisplayCall, displayCallMessage(7, 0, 0)},
        BusMessage{MessageKind::DownloadStart, frameOf("!DISPLAYP", "")}};
    server.bus.submit(first[data[0] % first.size()]);
    quint32 split = data[1];
    for (size_t at = 2; at < size;) {
        split = split * 1103515245u + 12345u;
        const size_t length = std::min<size_t>(1 + (split >> 16) % 16, size - at);
        port.deliver(QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(length)));
        at += length;
    }
    server.bus.shutdown();
    // What went out is forgotten with the line, so that nothing grows from input to input.
    port.unsent.clear();
    port.written.clear();
    while (!server.commlog.lines().isEmpty())
        server.commlog.trimOne();
    port.calls.clear();
    prompts.errors.clear();
    prompts.informations.clear();
    prompts.warnings.clear();
    return 0;
}
