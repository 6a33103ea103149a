// SPDX-License-Identifier: GPL-3.0-or-later
// pultok.txt as the server takes it in, then the queues asked who each counter calls
// next under the routing it gave. The table and the queues live on from input to input,
// as they do in the server.
#include "fuzz/support/fuzzworkspace.h"
#include "server/core/counterservices.h"
#include "server/core/queues.h"
#include "server/core/serversettings.h"
#include "support/scriptedprompts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ServerSettings settings(fuzzFolder());
    static ScriptedPrompts prompts;
    static CounterServices counters(settings, prompts);
    static Queues queues(settings);
    counters.take(fuzzInput(data, size));
    queues.setRouting(counters.routing());
    for (quint8 queue = 0; queue < Queues::queueCount; ++queue)
        queues.setinfifo(queue);
    for (quint8 counter = 0; counter < Queues::queueCount; ++counter) {
        queues.counterStatus(counter);
        queues.getfromfifo(counter);
        CounterRouting::line(counters.routing().services[counter]);
    }
    return 0;
}
