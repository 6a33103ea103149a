// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <QString>

// How long the city's database may take before it counts as not answering, all drawn
// from one figure, central.ini's timeout= (10 s unless it says otherwise). The centre
// ends a statement or a wait for a lock after that time itself; a centre that answers
// nothing at all (its processes stopped, its machine hung behind a live network) is cut
// off by this side a little later; and an idle connection is tried at half the time, so
// a hung centre is noticed within 1.7 times the figure (17 s), wherever it hangs.
struct CentralTimes {
    int statementMs = 10000;

    // The centre gives up waiting for a lock sooner: a lock held by a DBA's statement is
    // a refusal to report, not a wait to sit out.
    int lockMs() const { return std::max(1, statementMs / 2); }
    // When this side cuts a round trip that has had no answer.
    int stallMs() const { return statementMs + std::max(1000, statementMs / 5); }
    // How often an idle connection is tried.
    int checkEveryMs() const { return std::max(100, statementMs / 2); }
    // libpq's connect_timeout, whole seconds, at least its own least of 2.
    int connectSeconds() const { return std::max(2, (statementMs + 999) / 1000); }

    // The reason given when this side cut a round trip.
    QString noAnswer() const;
    // The session's settings, for libpq's options= keyword.
    QString sessionOptions() const;
};
