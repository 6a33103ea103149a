// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QString;
class QWidget;

// The orderly stop of a program with windows. From the first call on, SIGTERM and SIGINT
// close every open message box, dialog and menu, and boxes asked for afterwards are not
// shown (their text goes to the standard error), so that start-up and the handler that
// opened a box run to their end at once; then the program's window closes through its
// normal close path, so that the work done at closing (writing settings) runs. Call it
// right after the application object is made, with no window yet; call
// closeOnTerminationSignals once the window exists.
void closeBoxesOnTerminationSignals();

// True once SIGTERM or SIGINT has arrived.
bool terminationRequested();

// True while the program stops on a signal, when no box may open; `text` then goes to the
// standard error, and the caller goes on as if the box had been cancelled.
bool boxRefusedWhileStopping(const QString &text);

// From now on a signal closes `window` (after the boxes). When one has arrived already,
// for example during start-up, closes it at once and returns true: the program then
// ends without entering its event loop.
bool closeOnTerminationSignals(QWidget *window);
