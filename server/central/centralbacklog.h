// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What the city's database still lacks of this office's history, as the shipping last
// counted it. The shipping thread writes it, the statistics page reads it from its own
// thread; one office ships from one server, so there is one count per program.
namespace centralbacklog {

// Events waiting, -1 while not yet counted; whether the centre answers (reachable, taking
// the events, within its time).
void publish(qint64 waiting, bool answering);
// No shipping (no central.ini, or it stopped): the page says nothing of the centre.
void clear();
// "Központ: 312 esemény vár", "Központ: naprakész", "Központ: nem válaszol" (with the
// events waiting) while the centre is out, or empty without shipping.
QString line();

} // namespace centralbacklog
