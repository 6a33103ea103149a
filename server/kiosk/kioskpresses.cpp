// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/kiosk/kioskpresses.h"

#include "server/bus/commcycle.h"
#include "server/bus/devicemessages.h"
#include "server/core/queues.h"
#include "server/history/tickethistory.h"
#include "server/kiosk/escposticket.h"

#include <algorithm>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

// Carries a kiosk press from the issued ticket to its answer. A press issues through the cycle and
// joins a pending list. A walk over that list, run at the press, after written events and when a
// press has waited long enough, either answers an entry or sends its receipt to the printer. The
// printer's result finds its entry by id, and the reply is then called. Status checks of a faulty
// printer draw their ids from the same counter as presses, so a result can't be taken for the
// wrong one.
QByteArray KioskAnswer::json() const {
    // The service is counted from 0 inside and from 1 in the answer: button 2 goes out as 3.
    QJsonObject object{{QStringLiteral("ticket"), ticket},
                       {QStringLiteral("ahead"), ahead},
                       {QStringLiteral("service"), service + 1},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("printed"), printed}};
    if (!fault.isEmpty())
        object.insert(QStringLiteral("fault"), fault);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

KioskPresses::KioskPresses(CommCycle &cycle, TicketHistory &history, const ServerSettings &settings,
                           const TextTables &texts, std::unique_ptr<ReceiptPrinter> printer,
                           const QString &phonePage, QObject *parent)
    : QObject(parent), cycle(cycle), history(history), settings(settings), texts(texts),
      printer(std::move(printer)), phonePage(phonePage) {
    // False, because a commit frees just the presses whose event is now written; the others go on
    // waiting.
    connect(&history, &TicketHistory::eventsWritten, this, [this] { release(false); });
    if (!this->printer)
        return;
    connect(this->printer.get(), &ReceiptPrinter::done, this, &KioskPresses::onPrinted);
    faultCheck.setSingleShot(true);
    // The id is noted in checking before the print, so that onPrinted knows the result belongs to
    // no press. The timer fires once, and takeFault starts it again after a result that still
    // shows a fault.
    connect(&faultCheck, &QTimer::timeout, this, [this] {
        checking = ++lastId;
        this->printer->print(checking, {});
    });
}

KioskPresses::~KioskPresses() = default;

// A query already in the page's address is kept: one ending in ?a=1 becomes ?a=1&n=17&id=... for
// ticket 17.
QString KioskPresses::phonePageOf(const QString &phonePage, quint16 ticket, const QString &id) {
    QUrl url(phonePage);
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("n"), QString::number(ticket));
    query.addQueryItem(QStringLiteral("id"), id);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

void KioskPresses::press(quint8 service, Reply reply) {
    const CommCycle::Issue issue = cycle.issueTicket(service, printer != nullptr);
    KioskAnswer answer;
    answer.service = service;
    // The low 16 bits hold the number and the high 16 those ahead: 0x00030011 is ticket 17 with 3
    // before it.
    answer.ticket = quint16(issue.queued & 0xFFFF);
    if (answer.ticket > Queues::highestTicket) {
        // A full queue gives no number: nothing to wait for or print.
        reply(answer);
        return;
    }
    answer.issued = true;
    answer.ahead = quint16(issue.queued >> 16);
    answer.id = history.today().calling().identities.value(answer.ticket);
    Pending next{++lastId, issue.sequence, answer, {}, std::move(reply)};
    if (printer) {
        const QString page =
            phonePage.isEmpty() ? QString() : phonePageOf(phonePage, answer.ticket, answer.id);
        // The receipt is made now, so it carries the clock of the press and not of a later
        // release.
        next.receipt = escpos::ticket(
            issuedTicketLayout(service, issue.queued, cycle.clock(), settings, texts), page);
    }
    pending.push_back(std::move(next));
    const quint64 id = lastId;
    // The timer holds the id and not an iterator, since the entry may be answered and erased
    // before it fires; the id then matches nothing.
    QTimer::singleShot(issuedWait, this, [this, id] { release(true, id); });
    // An event already written, or a sequence of 0, lets the press go without waiting.
    release(false);
}

void KioskPresses::release(bool waitedEnough, quint64 id) {
    for (auto it = pending.begin(); it != pending.end();) {
        // Stepped on before the body runs, because answer erases this entry; a list keeps its
        // other iterators valid.
        const auto here = it++;
        if (here->printing)
            continue;
        const bool written = here->sequence == 0 || cycle.issuedWritten(here->sequence);
        // The end of one press's wait frees that press alone, not others whose event is still
        // unwritten.
        if (!written && !(waitedEnough && here->id == id))
            continue;
        if (!printer) {
            answer(here);
            continue;
        }
        if (!written)
            cycle.printedUnwritten(here->answer.ticket);
        // The entry stays listed until onPrinted, and this mark keeps a later release from
        // printing it twice.
        here->printing = true;
        printer->print(here->id, here->receipt);
    }
}

void KioskPresses::onPrinted(quint64 id, const PrintOutcome &outcome) {
    if (id == checking) {
        // Cleared before takeFault, which starts the next check only when none is under way.
        checking = 0;
        takeFault(outcome);
        return;
    }
    const auto here =
        std::find_if(pending.begin(), pending.end(), [id](const Pending &p) { return p.id == id; });
    if (here == pending.end())
        return;
    takeFault(outcome);
    here->answer.printed = outcome.printed();
    if (!outcome.printed())
        here->answer.fault = outcome.fault.text();
    answer(here);
}

void KioskPresses::takeFault(const PrintOutcome &outcome) {
    const QString where = printer->target().text();
    // Compared with the last known fault, so a repeated one is silent while a change from one
    // fault to another is said again.
    if (outcome.fault.any() && outcome.fault != fault)
        Q_EMIT said(QStringLiteral("KIOSZK: a jegynyomtató (%1) nem nyomtat: %2%3; a kioszk a "
                                   "jegyet a képernyőn mutatja, a sorszám nem vész el")
                        .arg(where, outcome.fault.text(),
                             outcome.detail.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" (%1)").arg(outcome.detail)));
    else if (!outcome.fault.any() && fault.any())
        Q_EMIT said(QStringLiteral("KIOSZK: a jegynyomtató (%1) újra nyomtat").arg(where));
    fault = outcome.fault;
    if (!fault.any())
        faultCheck.stop();
    else if (!faultCheck.isActive() && checking == 0)
        faultCheck.start(faultCheckInterval);
}

void KioskPresses::answer(std::list<Pending>::iterator here) {
    // Reply and answer are taken out before the erase, so the callback runs with the entry gone
    // from the list and may press again.
    const Reply reply = std::move(here->reply);
    const KioskAnswer answer = here->answer;
    pending.erase(here);
    reply(answer);
}
