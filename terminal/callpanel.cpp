// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/callpanel.h"

#include "common/prompts.h"
#include "common/terminalprotocol.h"
#include "common/wholenumber.h"
#include "terminal/errorpanel.h"
#include "terminal/linkwatch.h"

// Turns the clerk's keys and buttons into requests and feeds the status replies into the displays.
// A keypad button changes the number text, and checkNumber() then derives givennumber from it for
// calls and transfers. nextCustomer() shows its take at once and keeps the old values in
// pendingTake, until a later status reply confirms the take or a silent or ended link undoes it.
CallPanel::CallPanel(ErrorPanel &errorPanel, Prompts &prompts, const LinkWatch &link,
                     std::function<void(const QByteArray &)> send, std::function<int()> clerkindex,
                     QObject *parent)
    : QObject(parent), errorPanel(errorPanel), prompts(prompts), link(link), send(std::move(send)),
      clerkindex(std::move(clerkindex)) {}

void CallPanel::setNumberText(const QByteArray &text) {
    if (text == number)
        return;
    number = text;
    emit numberTextChanged();
}

void CallPanel::setDisplays(const QByteArray &text) {
    nextTicket = text;
    waiting = text;
    emit displaysChanged();
}

void CallPanel::keycontrol(char key) {
    QByteArray text = number;
    if (key >= '0' && key <= '9') {
        text += key;
        // Typing 7 after 305 gives 3057, cut to 057 here and to 57 by the next step.
        if (text.size() > maxNumberLength)
            text = text.right(maxNumberLength);
        if (text.startsWith('0'))
            text.remove(0, 1);
    } else if (key == 'C') {
        text = "0";
    } else if (key == 'J') {
        if (text.size() > 1)
            text.chop(1);
    }
    setNumberText(text);
    checkNumber();
}

void CallPanel::checkNumber() {
    const std::optional<long long> value = readWholeNumber(number);
    if (value && *value >= 0 && *value <= 999)
        givennumber = qint32(*value);
    else
        prompts.error(numberErrorText);
}

void CallPanel::nextCustomer() {
    if (!link.answering())
        return;
    // Must be saved before the next two lines overwrite the number and lastcalled.
    pendingTake = PendingTake{link.requestsSent(), nextTicket, number, lastcalled};
    setNumberText(nextTicket);
    lastcalled = nextTicket;
    send(buildNextCustomerRequest(clerkindex()));
}

void CallPanel::callGivenNumber() {
    if (link.answering())
        send(buildCallNumberRequest(clerkindex(), givennumber));
}

void CallPanel::repeatLastCall() {
    if (link.answering())
        send(buildRepeatCallRequest(clerkindex(), lastcalled));
}

void CallPanel::deleteNumber() {
    if (link.answering())
        send(buildDeleteCallRequest(clerkindex(), number));
}

void CallPanel::transferLastCalled() {
    if (!link.answering())
        return;
    if (givennumber < 1 || givennumber > 8) {
        prompts.error(serviceErrorText);
        return;
    }
    send(buildTransferRequest(clerkindex(), givennumber, lastcalled));
    // The customer has gone on to another service: a repeat here would call him back.
    lastcalled.clear();
}

void CallPanel::takeBackUnansweredTake() {
    if (!pendingTake || pendingTake->takenBack)
        return;
    pendingTake->takenBack = true;
    // Only what the take put there goes back; what the clerk typed since stays.
    if (number == pendingTake->shown)
        setNumberText(pendingTake->numberBefore);
    lastcalled = pendingTake->lastcalledBefore;
}

void CallPanel::connectionEnded() {
    takeBackUnansweredTake();
    // Dropped only after the take back, which needs it. The counts start at 0 on the next
    // connection, so an old mark would mean nothing there.
    pendingTake.reset();
}

void CallPanel::onStatusReply(const QByteArray &chunk) {
    const std::optional<StatusReply> reply = readStatusReply(chunk);
    if (!reply)
        return;
    // With 7 requests sent before the take, replies up to the 7th prove nothing and the 8th
    // confirms it. The link must have counted this reply already, or the confirmation comes one
    // reply late.
    if (pendingTake && link.repliesReceived() > pendingTake->requestsBefore) {
        if (pendingTake->takenBack) {
            // Text the clerk has typed since the take back stays.
            if (number == pendingTake->numberBefore)
                setNumberText(pendingTake->shown);
            lastcalled = pendingTake->shown;
        }
        pendingTake.reset();
    }
    // A fault leaves the displays as they were. The take is settled above first, since a reply
    // with a fault confirms it just as well.
    if (reply->status != 0) {
        errorPanel.showPrinterFault(reply->status);
        return;
    }
    errorPanel.hide();
    nextTicket = reply->next;
    waiting = reply->waiting;
    emit displaysChanged();
}
