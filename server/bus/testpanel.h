// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/bus/testpanelentries.h"

#include <optional>
#include <QByteArray>
#include <QObject>

class BusTransactions;
class Prompts;
class ServerSettings;
class TextTables;

// The four messages of the service test page, sent by hand on the bus the
// communication cycle uses, with its transaction state. The replies are handled by the
// bus like any other: an acknowledge of a printer command reports its status byte.
// A message asked for while another is on the line goes out as soon as the line is
// free; a later click replaces one still waiting.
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
    // Makes sure the port is open, then starts the transaction of this kind.
    void send(quint8 msgtype, const QByteArray &frame);
    void reportIncompleteField();
    void sendHeld();

    struct Held {
        quint8 msgtype = 0;
        QByteArray frame;
    };

    BusTransactions &bus;
    const ServerSettings &settings;
    const TextTables &texts;
    Prompts &prompts;
    std::optional<Held> held;
    // Ends the connection to the bus with the panel.
    QObject connections;
};
