// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/bus/commcycle.h"
#include "server/kiosk/receiptprinter.h"

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class ServerSettings;
class TextTables;
class TicketHistory;

// What a kiosk's press got: the ticket (or a full queue) and whether it is on paper.
struct KioskAnswer {
    // False: the queue was full and no number was given.
    bool issued = false;
    quint16 ticket = 0;
    quint16 ahead = 0;
    // 0 to 7.
    quint8 service = 0;
    // The ticket's identity, as the phone page knows it.
    QString id;
    bool printed = false;
    // Why not, when a printer was to print it; empty without a printer.
    QString fault;

    // {"ticket":17,"ahead":3,"service":2,"id":"20260305-42","printed":true}, with
    // "fault" when the printer failed.
    QByteArray json() const;
};

// The kiosk's presses on the calling's thread. A press issues its ticket as a press of
// the printer unit does (the same numbering, queues, history and followers), and is
// answered once the ticket's issued event is durable, as a unit's print waits for it,
// and once the receipt printer has printed it or failed to. A printer that fails loses
// no ticket: the kiosk shows it on its screen, the log says so once, and the clerk
// terminals see the fault beside the printer unit's.
class KioskPresses : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(const KioskAnswer &)>;

    // `printer` may be none (the kiosk only shows its tickets); `phonePage` is the phone
    // page's address for the ticket's QR code, none when empty.
    KioskPresses(CommCycle &cycle, TicketHistory &history, const ServerSettings &settings,
                 const TextTables &texts, std::unique_ptr<ReceiptPrinter> printer,
                 const QString &phonePage, QObject *parent = nullptr);
    ~KioskPresses() override;

    // How long a press waits for its issued event to reach the disk: as long as a unit's
    // print, through the same hooks of the cycle.
    std::chrono::milliseconds issuedWait{CommCycle::issuedWaitTicks * CommCycle::tickMs};
    // While the printer is faulty it is asked this often how it is, so that the clerks see
    // the fault end once the paper is in, not only at the next press.
    std::chrono::milliseconds faultCheckInterval{5000};

    // Issues a ticket for button `service` (0 to 7); `reply` hears the answer, later.
    void press(quint8 service, Reply reply);
    // The receipt printer's fault as the terminals show the printer unit's (0: none).
    quint8 printerStatus() const { return fault.prnstatus(); }
    // The phone page of a ticket, as its QR code holds it.
    static QString phonePageOf(const QString &phonePage, quint16 ticket, const QString &id);

Q_SIGNALS:
    // A line for the communication log.
    void said(const QString &line);

private:
    struct Pending {
        quint64 id = 0;
        quint64 sequence = 0;
        KioskAnswer answer;
        QByteArray receipt;
        Reply reply;
        bool printing = false;
    };
    // Sends to the printer (or answers) what may go: its event durable, or waited for.
    void release(bool waitedEnough, quint64 id = 0);
    void onPrinted(quint64 id, const PrintOutcome &outcome);
    // The printer's state after a print or a check: said once each way.
    void takeFault(const PrintOutcome &outcome);
    void answer(std::list<Pending>::iterator pending);

    CommCycle &cycle;
    TicketHistory &history;
    const ServerSettings &settings;
    const TextTables &texts;
    std::unique_ptr<ReceiptPrinter> printer;
    const QString phonePage;
    std::list<Pending> pending;
    quint64 lastId = 0;
    escpos::PrinterFault fault;
    QTimer faultCheck;
    // The id of the check under way, 0 for none.
    quint64 checking = 0;
};
