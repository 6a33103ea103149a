// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bus/testpanel.h"

#include "common/prompts.h"
#include "server/bus/bustransactions.h"
#include "server/bus/devicemessages.h"
#include "server/bus/maskeddigits.h"
#include "server/bus/voicedata.h"
#include "server/core/serversettings.h"
#include "server/core/texttables.h"

// Builds test messages from what the operator typed and hands them to the bus. A click with typed
// numbers first checks them for full width, then takes volume, cut time and texts from the
// settings and tables as they are at that moment, and ends in send(). The panel keeps no state of
// its own, only references, so the four objects must outlive it.
TestPanel::TestPanel(BusTransactions &bus, const ServerSettings &settings, const TextTables &texts,
                     Prompts &prompts)
    : bus(bus), settings(settings), texts(texts), prompts(prompts) {}

void TestPanel::Button3Click(const TestPanelEntries &entries) {
    const auto client = maskedDigits(entries.client, TestPanelEntries::clientDigits);
    const auto clerk = maskedDigits(entries.clerk, TestPanelEntries::clerkDigits);
    // "007" passes as a client number; "7" alone holds no number and stops the click before the
    // port is touched.
    if (!client || !clerk)
        return reportIncompleteField();
    // Voice cells that hold no number are skipped and 0xFF ends the data: "1", "" and "$0A" give
    // 01 0A FF.
    send(MessageKind::DisplayCall, displayCallMessage(*client, *clerk, quint8(settings.dpyVolume()),
                                                      getvoicedata(entries.voiceCells)));
}

void TestPanel::Button4Click(const TestPanelEntries &entries) {
    const auto client = maskedDigits(entries.client, TestPanelEntries::clientDigits);
    const auto clerk = maskedDigits(entries.clerk, TestPanelEntries::clerkDigits);
    const auto waiting = maskedDigits(entries.waiting, TestPanelEntries::waitingDigits);
    if (!client || !clerk || !waiting)
        return reportIncompleteField();
    TicketLayout layout;
    layout.ticket = *client;
    // The clerk digit fills the button field, while entries.button below only chooses the button's
    // texts.
    layout.button = *clerk;
    layout.volume = quint8(settings.prnVolume());
    layout.cut = quint8(settings.cutTime());
    // headerLines has three places, so headerLineCount must not exceed three.
    for (int line = 0; line < TextTables::headerLineCount; ++line)
        layout.headerLines[line] = texts.headerLine(line);
    for (int line = 0; line < 2; ++line)
        layout.buttonTexts[line] = texts.buttonText(entries.button, line);
    layout.dateTime = testDateTime;
    layout.waiting = *waiting;
    layout.announcement = getvoicedata(entries.voiceCells);
    send(MessageKind::PrinterCommand, ticketMessage(layout));
}

void TestPanel::Button5Click() {
    send(MessageKind::PrinterCommand, statusRequestMessage());
}

void TestPanel::Button6Click(const TestPanelEntries &entries) {
    const auto client = maskedDigits(entries.client, TestPanelEntries::clientDigits);
    const auto clerk = maskedDigits(entries.clerk, TestPanelEntries::clerkDigits);
    if (!client || !clerk)
        return reportIncompleteField();
    send(MessageKind::PrinterCommand, paperCutMessage(*client, *clerk, quint8(settings.prnVolume()),
                                                      quint8(settings.cutTime())));
}

// When the port can't be opened the message is dropped, not kept for a later opening.
void TestPanel::send(MessageKind kind, const QByteArray &frame) {
    if (bus.comportopen())
        bus.submit({kind, frame});
}

// A masked edit left with untyped positions would shift every later field of the
// message, so nothing is sent.
void TestPanel::reportIncompleteField() {
    prompts.error(QStringLiteral("Invalid input value."));
}
