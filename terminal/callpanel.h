// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <QByteArray>
#include <QObject>

class ErrorPanel;
class LinkWatch;
class Prompts;

// What the clerk works with: the number field and its keypad, the four commands, and
// the next-ticket and waiting displays fed by the status replies. Texts here are the
// bytes that travel (Windows-1250); the window converts them to show them. A command
// goes out only while the server answers; a take the server may not have seen is not
// shown as done (see linkFellSilent).
class CallPanel : public QObject {
    Q_OBJECT
public:
    // `send` writes one request to the server (nothing without a connection);
    // `clerkindex` gives the saved counter at the moment of sending; `link` tells
    // whether the server answers.
    CallPanel(ErrorPanel &errorPanel, Prompts &prompts, const LinkWatch &link,
              std::function<void(const QByteArray &)> send, std::function<int()> clerkindex,
              QObject *parent = nullptr);

    static inline const QString numberErrorText =
        QStringLiteral("Ügyfélszám csak egy 0-999 közötti szám lehet");
    static constexpr int maxNumberLength = 3;
    static inline const QString serviceErrorText =
        QStringLiteral("Átirányításhoz az ügy számát (1-8) írja be");

    qint32 givennumber = 0;
    QByteArray lastcalled;

    const QByteArray &numberText() const { return number; }
    const QByteArray &nextTicketText() const { return nextTicket; }
    const QByteArray &waitingText() const { return waiting; }

    // The clerk typed into the number field; the window passes its new text.
    void setNumberText(const QByteArray &text);
    // Both displays at once (start-up shows "---").
    void setDisplays(const QByteArray &text);

    // A keypad button: '0' to '9', 'C' for "CE", 'J' for "Jav.".
    void keycontrol(char key);
    // Accepts the number field's text into `givennumber` when it is a whole number from
    // 0 to 999 (leading spaces allowed); otherwise shows the error box and keeps the old
    // value. Runs after every keypad button, and before every key typed into the field.
    void checkNumber();

    // The command buttons. While the server does not answer (no connection, or a silent
    // one) they send nothing and change nothing.
    void nextCustomer();
    void callGivenNumber();
    void repeatLastCall();
    void deleteNumber();
    // "Átirányítás": the customer last called here is sent on to the service whose number
    // (1 to 8) the clerk typed, and is no longer the one "Utolsó ismétlése" repeats; any
    // other number gets an error box and sends nothing.
    void transferLastCalled();

    // A received "ST" chunk of at least 3 bytes. A reply to a status request sent after
    // the latest take shows the server has it: the take shows as done again if the
    // silence had taken it back.
    void onStatusReply(const QByteArray &chunk);
    // The link fell silent: a take not yet answered for is taken back from the number
    // field and from `lastcalled`, as the server may not have it.
    void takeBackUnansweredTake();
    // The connection ended: a take not yet answered for is taken back for good.
    void connectionEnded();

Q_SIGNALS:
    void numberTextChanged();
    void displaysChanged();

private:
    // A take sent but not yet answered for, and what it replaced.
    struct PendingTake {
        quint64 requestsBefore = 0;
        QByteArray shown;
        QByteArray numberBefore;
        QByteArray lastcalledBefore;
        bool takenBack = false;
    };

    ErrorPanel &errorPanel;
    Prompts &prompts;
    const LinkWatch &link;
    std::optional<PendingTake> pendingTake;
    std::function<void(const QByteArray &)> send;
    std::function<int()> clerkindex;
    QByteArray number = QByteArrayLiteral("0");
    QByteArray nextTicket = QByteArrayLiteral("999 ");
    QByteArray waiting = QByteArrayLiteral("999 ");
};
