// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/bus/testpanelentries.h"

#include "server/bus/busmessage.h"

#include <QByteArray>

class BusTransactions;
class Prompts;
class ServerSettings;
class TextTables;

// The four messages of the service test page, sent by hand on the bus the
// communication cycle uses. The replies are handled by the bus like any other: an
// acknowledge of a printer command reports its status byte. Every click is one message
// submitted to the bus, which sends it in its turn once the line is free.
class TestPanel {
public:
    TestPanel(BusTransactions &bus, const ServerSettings &settings, const TextTables &texts,
              Prompts &prompts);

    // The date and time a test ticket carries.
    static inline const QByteArray testDateTime = QByteArrayLiteral("2010-09-20   20:12");

    // "Küldés DPY": the typed client and clerk numbers to the displays.
    void Button3Click(const TestPanelEntries &entries);
    // "Küldés PRN": a test ticket with the texts of the chosen button.
    void Button4Click(const TestPanelEntries &entries);
    // "Status lekérés": asks the printer for its status.
    void Button5Click();
    // "Vágás": cuts the printer's paper.
    void Button6Click(const TestPanelEntries &entries);

private:
    // Makes sure the port is open, then submits the message.
    void send(MessageKind kind, const QByteArray &frame);
    void reportIncompleteField();

    BusTransactions &bus;
    const ServerSettings &settings;
    const TextTables &texts;
    Prompts &prompts;
};
