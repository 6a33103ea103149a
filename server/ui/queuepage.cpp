// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ui/queuepage.h"

#include "server/core/queueoverview.h"
#include "server/server.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

// Builds a read-only table over a QueueOverview of the server's queues and texts, and refreshes
// that model at every status tick. The page owns both the model and the view as their parent.
QueuePage::QueuePage(Server &server, QWidget *parent)
    : QWidget(parent), overview(new QueueOverview(server.queues, server.texts, this)),
      grid(new QTableView(this)) {
    grid->setModel(overview);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setWordWrap(true);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Has to follow the call for all sections, which would overwrite it, and setModel, without
    // which the column doesn't exist yet.
    grid->horizontalHeader()->setSectionResizeMode(QueueOverview::Tickets, QHeaderView::Stretch);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grid);
    connect(&server, &Server::statusTicked, overview, &QueueOverview::refresh);
}
