// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/codepage.h"
#include "server/core/queueoverview.h"
#include "server/core/queues.h"
#include "server/core/serversettings.h"
#include "server/core/texttables.h"
#include "support/scriptedprompts.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The operator's read-only view of the queues and the pending calls.
class TestQueueOverview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this before each test function, so each of them starts with empty queues and
    // ticket number 1.
    void init();
    void showsWaitingTicketsAndPendingCallsPerCounter();
    void tellsOnlyTheCellsThatChanged();
    void longQueueIsSummedUp();

private:
    // Reads the cell as the operator sees it, through the default display role. An invalid
    // QVariant turns into an empty string, which is what an empty Calls cell compares against.
    QString cell(int row, QueueOverview::Column column) const {
        return overview->data(overview->index(row, column)).toString();
    }

    QTemporaryDir dir;
    ScriptedPrompts prompts;
    std::unique_ptr<ServerSettings> settings;
    std::unique_ptr<TextTables> texts;
    std::unique_ptr<Queues> queues;
    std::unique_ptr<QueueOverview> overview;
};

void TestQueueOverview::init() {
    settings = std::make_unique<ServerSettings>(dir.path());
    // The number of announcements is 6 minus the position: 6 - 4 = 2.
    settings->setRepeatPosition(4); // each call said twice
    texts = std::make_unique<TextTables>(*settings, prompts);
    // Row 0 is expected to show the first line, while row 1 still shows its number, so the second
    // line does not name queue 2.
    QByteArray buttons = toCodepage(QStringLiteral("Pénztár\r\nBefizetés\r\n"));
    texts->takeButtons(buttons);
    queues = std::make_unique<Queues>(*settings);
    queues->reset();
    overview = std::make_unique<QueueOverview>(*queues, *texts);
}

void TestQueueOverview::showsWaitingTicketsAndPendingCallsPerCounter() {
    QCOMPARE(overview->rowCount(), 8);
    QCOMPARE(overview->columnCount(), QueueOverview::columns);
    queues->setinfifo(0);   // 1
    queues->setinfifo(1);   // 2
    queues->setinfifo(0);   // 3
    queues->setinfifo(0);   // 4
    // Removes ticket 1 from queue 1 and arms its call with two announcements, none of them made
    // yet.
    queues->getfromfifo(0); // counter 1 takes 1
    // armCall only writes the call table and does not touch the queues, so ticket 2 stays listed
    // as waiting in row 1.
    queues->armCall(2, 0);  // counter 1 calls 2 by its number
    // One of ticket 2's two announcements is counted off, so its text changes from waiting for a
    // call to one repeat left.
    queues->countDownCall(2);
    overview->refresh();
    QCOMPARE(cell(0, QueueOverview::Service), QStringLiteral("Pénztár"));
    QCOMPARE(cell(0, QueueOverview::Waiting), QStringLiteral("2"));
    QCOMPARE(cell(0, QueueOverview::Tickets), QStringLiteral("3, 4"));
    QCOMPARE(cell(0, QueueOverview::Calls), QStringLiteral("1 (hívásra vár), 2 (ismétlés még 1×)"));
    // Queue 2 has ticket 2 still waiting; no ticket text: its number.
    QCOMPARE(cell(1, QueueOverview::Service), QStringLiteral("2."));
    QCOMPARE(cell(1, QueueOverview::Tickets), QStringLiteral("2"));
    // Calls are listed in the row of the counter that calls, not of the queue the ticket came
    // from: ticket 2's call stands in row 0.
    QCOMPARE(cell(1, QueueOverview::Calls), QString());
    // The last announcement frees the call: it is gone from the view.
    queues->countDownCall(2);
    overview->refresh();
    QCOMPARE(cell(0, QueueOverview::Calls), QStringLiteral("1 (hívásra vár)"));
}

void TestQueueOverview::tellsOnlyTheCellsThatChanged() {
    QSignalSpy changed(overview.get(), &QAbstractItemModel::dataChanged);
    overview->refresh();
    // The view already matches the empty queues once it is constructed, so a refresh without a
    // change sends no signal.
    QCOMPARE(changed.size(), 0);
    queues->setinfifo(2);
    overview->refresh();
    // The waiting count and the list of queue 3.
    QCOMPARE(changed.size(), 2);
    // Each changed cell gets its own signal, in column order. Argument 0 of dataChanged is the top
    // left index of the changed range.
    QCOMPARE(changed[0][0].toModelIndex(), overview->index(2, QueueOverview::Waiting));
    QCOMPARE(changed[1][0].toModelIndex(), overview->index(2, QueueOverview::Tickets));
}

void TestQueueOverview::longQueueIsSummedUp() {
    for (int i = 0; i < QueueOverview::shownTickets + 5; ++i)
        queues->setinfifo(7);
    overview->refresh();
    // The count covers the whole queue; only the list of tickets is cut short.
    QCOMPARE(cell(7, QueueOverview::Waiting), QString::number(QueueOverview::shownTickets + 5));
    const QStringList shown = cell(7, QueueOverview::Tickets).split(QStringLiteral(", "));
    // The summing up is joined with the same separator, so it adds one part to the split list.
    QCOMPARE(shown.size(), QueueOverview::shownTickets + 1);
    QCOMPARE(shown.first(), QStringLiteral("1"));
    QCOMPARE(shown.last(), QStringLiteral("… és még 5"));
}

QTEST_GUILESS_MAIN(TestQueueOverview)
#include "tst_queueoverview.moc"
