#pragma once

#include <array>
#include <QByteArray>
#include <QList>
#include <QObject>

class Server;

// What the waiting-room board shows: the last calls the display units got, newest
// first, and how many customers wait for each service. It follows the server's
// signals and only reads its queues and texts.
class BoardState : public QObject {
    Q_OBJECT
public:
    explicit BoardState(const Server &server, QObject *parent = nullptr);

    static constexpr int shownCalls = 6;

    struct Call {
        quint16 ticket;
        quint8 counter; // 0 to 7
        bool operator==(const Call &) const = default;
    };
    // Newest first; a repeated call moves back to the top.
    const QList<Call> &calls() const { return lastCalls; }
    quint16 waiting(int service) const { return waitingCounts[service]; }
    // Calls sent to the units since the start, repeats included: the board speaks the
    // calls that raise it, also a repeat of the call already on top.
    quint64 callCount() const { return sentCalls; }

    // The whole board as one JSON object for the page: the office name, the calls with
    // their counter's label ("3. pult") and the waiting count of each service that has
    // a ticket text or waiting customers, and the call count.
    QByteArray json() const;

public Q_SLOTS:
    void addCall(quint16 ticket, quint8 counter);
    // Reads the waiting counts again; tells `changed` only when one differs.
    void refreshWaiting();

Q_SIGNALS:
    void changed();

private:
    const Server &server;
    QList<Call> lastCalls;
    quint64 sentCalls = 0;
    std::array<quint16, 8> waitingCounts{};
};
