// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/terminals/listenfailureadvice.h"

#include "server/terminals/terminalservice.h"

// Fills %1, %2 and %3 in the order of the arg calls, so port, error and retry interval must stay
// in that order; the interval is cut to whole seconds, 2000 ms giving 2.
QString listenFailureAdvice(quint16 port, const QString &error) {
    return QStringLiteral(
               "A terminálok TCP portja (%1) nem nyitható meg (%2). A szerver közben "
               "lekérdezi a kijelzőket és kiadja a sorszámokat, a portot %3 másodpercenként "
               "újra megpróbálja. Ha a portot egy másik program foglalja, zárja be azt, vagy a "
               "„Beállítások” lapon írjon más portot a „TCP PORT:” mezőbe (Enter), kattintson "
               "a „TCP ÁLL” feliratra, és minden terminálon állítsa be ugyanezt a portot.")
        .arg(port)
        .arg(error)
        .arg(TerminalService::listenRetryMs / 1000);
}
