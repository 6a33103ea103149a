// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/central/centraltimes.h"

QString CentralTimes::noAnswer() const {
    return QStringLiteral("%1 másodpercen belül nem válaszolt").arg(stallMs() / 1000.0);
}

QString CentralTimes::sessionOptions() const {
    // The statement and lock time-outs; a transaction left open is ended; and the
    // centre's side of the connection finds a vanished office by its own keep-alives and
    // checks during a statement that the office is still there, so a network cut leaves
    // no connection of this office behind on the centre for long.
    return QStringLiteral("-c statement_timeout=%1 -c lock_timeout=%2 "
                          "-c idle_in_transaction_session_timeout=%3 -c tcp_keepalives_idle=10 "
                          "-c tcp_keepalives_interval=5 -c tcp_keepalives_count=3 "
                          "-c client_connection_check_interval=5000")
        .arg(statementMs)
        .arg(lockMs())
        .arg(2 * statementMs);
}
