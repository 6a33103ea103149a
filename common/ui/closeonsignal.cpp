#include "common/ui/closeonsignal.h"

#include "common/terminationsignals.h"

#include <QWidget>

void closeOnTerminationSignals(QWidget *window) {
    onTerminationSignals(window, [window]() { window->close(); });
}
