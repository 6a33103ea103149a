#include "server/bus/commcycle.h"

CommCycle::CommCycle(QObject *parent) : QObject(parent) {}

void CommCycle::bringCallForward() {
    polltick = callInterval - 10;
}
