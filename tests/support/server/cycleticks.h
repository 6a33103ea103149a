#pragma once

#include <QtGlobal>

class Server;
class FakeSerialPort;

// Cycle ticks as the tests need them. The tick that ends a print pause counts the whole
// pause and may be the scheduler's run instead of a poll, so a test never counts ticks.

// Ticks until a poll goes out, then the printer answers it with a press of this button
// index and acknowledges the printed ticket.
void pressAtPrinter(Server &server, FakeSerialPort &port, int buttonIndex);

// Ticks until the scheduler has announced the call of `ticket` once more (at most one
// call interval).
void tickUntilAnnounced(Server &server, quint16 ticket);
