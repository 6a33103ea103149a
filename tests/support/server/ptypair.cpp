// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/server/ptypair.h"

#include <fcntl.h>
#include <pty.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <unistd.h>

// Opens a pseudo-terminal pair and keeps both ends open, so that bytes written to the master can
// be read through a port opened on the slave's path. An end that is not held is -1, which the
// destructor and readFromMaster() check.
PtyPair::PtyPair() {
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        master = slave = -1;
        return;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    path = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair() {
    if (slave >= 0)
        ::close(slave);
    if (master >= 0)
        ::close(master);
}

void PtyPair::writeToMaster(const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

// Back at -1, the master is not closed again by the destructor, and readFromMaster() returns at
// once.
void PtyPair::hangUp() {
    if (master >= 0)
        ::close(master);
    master = -1;
}

QByteArray PtyPair::readFromMaster(qsizetype count, int timeoutMs) {
    QByteArray received;
    const QDeadlineTimer deadline(timeoutMs);
    while (master >= 0 && received.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        char buffer[256];
        // The master is non-blocking, so a silent line returns immediately and the loop gets back
        // to the events.
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0)
            received.append(buffer, n);
        else
            QThread::msleep(2);
    }
    return received;
}
