// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/ptyline.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

// Carries bytes between a pseudo-terminal master and the simulator. open has to succeed before
// write is used; it makes the pair and the notifier whose activation runs onReadable, which emits
// what came in as received.
PtyLine::PtyLine(QObject *parent) : UnitLine(parent) {}

PtyLine::~PtyLine() {
    // The notifier watches masterFd, so it goes before the descriptor is closed.
    notifier.reset();
    if (masterFd >= 0)
        ::close(masterFd);
    if (slaveFd >= 0)
        ::close(slaveFd);
}

bool PtyLine::open(QString *error) {
    char name[256] = {};
    termios settings = {};
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B38400);
    ::cfsetospeed(&settings, B38400);
    settings.c_cflag |= CLOCAL | CREAD;
    if (::openpty(&masterFd, &slaveFd, name, &settings, nullptr) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::fcntl(masterFd, F_SETFL, ::fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    ::fcntl(masterFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(slaveFd, F_SETFD, FD_CLOEXEC);
    slavePath = QString::fromLocal8Bit(name);
    notifier = std::make_unique<QSocketNotifier>(masterFd, QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, &PtyLine::onReadable);
    return true;
}

bool PtyLine::write(const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(masterFd, bytes.constData() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        // A full buffer also ends here, since the master does not block; part of the bytes may
        // have gone out already.
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

void PtyLine::onReadable() {
    char buffer[1024];
    for (;;) {
        const ssize_t got = ::read(masterFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // The master is non-blocking, so once it is read empty the loop ends here with an error
        // instead of holding up the event loop.
        if (got <= 0)
            return;
        emit received(QByteArray(buffer, got));
    }
}
