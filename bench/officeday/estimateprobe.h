// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>

// Asks the server's phone page for a ticket's state right after it is printed, as a
// customer's phone would, and keeps the estimated wait and the tickets ahead it showed.
class EstimateProbe : public QObject {
    Q_OBJECT
public:
    explicit EstimateProbe(quint16 webPort, QObject *parent = nullptr);

    void ask(int ticket);
    // How many of `tickets` the phone page says are waiting now; asks them all and waits
    // for the answers (10 s at most).
    int countWaiting(const QList<int> &tickets);

    struct Shown {
        int minutes = -1; // -1: no estimate was shown
        int ahead = 0;
        bool called = false; // the page already showed its counter
    };
    // What the page showed for each ticket asked about.
    QHash<int, Shown> shown;
    int failed = 0;

private:
    const quint16 webPort;
    QNetworkAccessManager network;
};
