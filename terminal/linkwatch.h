// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// Whether the server still answers the terminal's status requests. A connection can
// outlive a network that has gone quiet for a while: nothing fails, the requests wait
// in the system's queue, and only the missing status replies tell. After this many
// status requests in a row without a reply the link counts as silent, until the next
// reply arrives. The counts let a command be told apart as seen by the server: the
// server answers in order, so a reply to a status request sent after the command
// shows the command got there.
class LinkWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int silentAfterRequests = 4;

    using QObject::QObject;

    // A connection was made: the counts start at 0, and the link answers.
    void opened();
    // The connection ended.
    void closed();
    // A status request goes out now.
    void requestSent();
    // A status reply arrived.
    void replyReceived();

    // Connected, and the server answers.
    bool answering() const { return open && !silent; }
    bool isSilent() const { return silent; }
    quint64 requestsSent() const { return sent; }
    quint64 repliesReceived() const { return received; }

Q_SIGNALS:
    void fellSilent();

private:
    bool open = false;
    bool silent = false;
    int unanswered = 0;
    quint64 sent = 0;
    quint64 received = 0;
};
