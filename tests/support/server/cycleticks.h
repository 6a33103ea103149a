// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

class Server;
class FakeSerialPort;

// Cycle ticks as the tests need them, with the units answering each message at once. A
// print pauses the printer's polls and a run may come instead of a poll, so a test
// never counts ticks.

// Ticks until a poll goes out, then the printer answers it with a press of this button
// index and acknowledges the printed ticket once it went out.
void pressAtPrinter(Server &server, FakeSerialPort &port, int buttonIndex);

// Ticks until the scheduler has announced the call of `ticket` once more (at most a call
// interval and the run that brings a repeat); that call is left unanswered.
void tickUntilAnnounced(Server &server, FakeSerialPort &port, quint16 ticket);
