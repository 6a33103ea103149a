// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>

// Asks the server's phone page for a ticket's state right after it is printed, as a
// customer's phone would, and keeps the estimated wait it showed.
class EstimateProbe : public QObject {
    Q_OBJECT
public:
    explicit EstimateProbe(quint16 webPort, QObject *parent = nullptr);

    void ask(int ticket);

    // Minutes shown for each ticket asked about; -1 when no estimate was shown.
    QHash<int, int> shownMinutes;
    int failed = 0;

private:
    const quint16 webPort;
    QNetworkAccessManager network;
};
