// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QTableView;
class QueueOverview;
class Server;

// The "Sorok" page: each service's waiting tickets and the calls pending at its counter,
// read-only, read again at every status tick so that it follows the calling.
class QueuePage : public QWidget {
    Q_OBJECT
public:
    explicit QueuePage(Server &server, QWidget *parent = nullptr);

    QueueOverview *overview;
    QTableView *grid;
};
