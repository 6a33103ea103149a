// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/kiosk/receiptsender.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpSocket>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using escpos::PrinterFault;

// Each failure to reach the printer or hand the ticket over counts as offline, which makes
// printed() false; the detail is for the log.
PrintOutcome unreachable(const QString &detail) {
    PrintOutcome outcome;
    outcome.fault.offline = true;
    outcome.detail = detail;
    return outcome;
}

// The fault the printer's status reports; none when its bytes did not come in time (many
// printers keep quiet on a port that is only written) or report none.
std::optional<PrinterFault> faultIn(const QByteArray &reply) {
    const std::optional<PrinterFault> fault = escpos::readStatus(reply);
    return fault && fault->any() ? fault : std::nullopt;
}

// Connecting, the status and the writing have a time limit each. The status is asked before the
// ticket is written, so a printer that reports a fault gets no part of it.
PrintOutcome toSocket(const PrinterTarget &target, const PrinterTiming &timing,
                      const QByteArray &bytes) {
    QTcpSocket socket;
    socket.connectToHost(target.host, target.port);
    if (!socket.waitForConnected(int(timing.connect.count())))
        return unreachable(socket.errorString());
    socket.write(escpos::statusQuery());
    QByteArray reply;
    const QDeadlineTimer statusDeadline(timing.status);
    // The reply may come in pieces, so it is gathered until it is whole, the time is up or the
    // printer closes the connection. A short or empty reply does not by itself stop the ticket.
    while (reply.size() < escpos::statusReplyBytes && !statusDeadline.hasExpired() &&
           socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.waitForReadyRead(int(statusDeadline.remainingTime())))
            reply += socket.read(escpos::statusReplyBytes - reply.size());
    }
    if (const std::optional<PrinterFault> fault = faultIn(reply))
        return {*fault, {}};
    // Looked at after the status, so that a printer which reports a fault and then hangs up is
    // logged with its fault.
    if (socket.state() != QAbstractSocket::ConnectedState)
        return unreachable(QStringLiteral("a nyomtató bontotta a kapcsolatot"));
    if (bytes.isEmpty())
        return {};
    socket.write(bytes);
    const QDeadlineTimer writeDeadline(timing.write);
    // One wait may pass on just a part of the ticket; the single deadline covers all the rounds
    // together.
    while (socket.bytesToWrite() > 0 && !writeDeadline.hasExpired())
        if (!socket.waitForBytesWritten(int(writeDeadline.remainingTime())))
            break;
    // Nothing left here means the system has taken the bytes, not that the paper is out.
    if (socket.bytesToWrite() > 0)
        return unreachable(socket.state() == QAbstractSocket::ConnectedState
                               ? QStringLiteral("a nyomtató nem vette át a jegyet időben")
                               : socket.errorString());
    socket.disconnectFromHost();
    // The disconnect may already be complete, and Qt does not allow waiting for it in the
    // unconnected state.
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(int(timing.write.count()));
    return {};
}

// Waits for the descriptor to become readable or writable; false at the deadline.
bool await(int fd, short events, const QDeadlineTimer &deadline) {
    pollfd watched{fd, events, 0};
    const int ready = ::poll(&watched, 1, int(deadline.remainingTime()));
    // An error or a hang-up wakes poll as well, but without the wanted event it does not count as
    // ready.
    return ready > 0 && (watched.revents & events);
}

PrintOutcome toDevice(const PrinterTarget &target, const PrinterTiming &timing,
                      const QByteArray &bytes) {
    // O_NOCTTY keeps a terminal device from becoming the process's controlling terminal,
    // O_NONBLOCK leaves the waiting to await and its deadline, O_APPEND puts tickets one after
    // another in a plain file, and O_CLOEXEC keeps the descriptor out of started programs such as
    // lp.
    const int flags = O_NOCTTY | O_NONBLOCK | O_APPEND | O_CLOEXEC;
    int fd = ::open(target.path.toLocal8Bit().constData(), O_RDWR | flags);
    // Where reading is not permitted, writing alone still prints; the access mode checked below
    // then skips the status.
    if (fd < 0 && errno == EACCES)
        fd = ::open(target.path.toLocal8Bit().constData(), O_WRONLY | flags);
    if (fd < 0)
        return unreachable(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    // A plain file is not asked its status, as the query would be written into it among the
    // tickets.
    const bool plainFile = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // Every return after the open goes through this, so the descriptor is closed exactly once.
    const auto finish = [fd](PrintOutcome outcome) {
        ::close(fd);
        return outcome;
    };
    // A device that can be read back is asked its status first.
    if (!plainFile && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR) {
        const QByteArray query = escpos::statusQuery();
        // If the query is not taken whole there is no wait for a reply, and the ticket is tried
        // anyway.
        if (::write(fd, query.constData(), size_t(query.size())) == query.size()) {
            QByteArray reply;
            const QDeadlineTimer deadline(timing.status);
            char buffer[escpos::statusReplyBytes];
            while (reply.size() < escpos::statusReplyBytes && await(fd, POLLIN, deadline)) {
                const ssize_t got =
                    ::read(fd, buffer, size_t(escpos::statusReplyBytes - reply.size()));
                // The end of the input or a read error ends the asking; what has come so far is
                // still judged.
                if (got <= 0)
                    break;
                reply.append(buffer, got);
            }
            if (const std::optional<PrinterFault> fault = faultIn(reply))
                return finish({*fault, {}});
        }
    }
    const QDeadlineTimer deadline(timing.write);
    qsizetype written = 0;
    // With no bytes the loop does not run, and a status check ends here without a fault.
    while (written < bytes.size()) {
        const ssize_t put =
            ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (put > 0) {
            // A device may take a part: if 4096 of 5000 bytes go, the next write starts at 4096
            // with 904 left.
            written += put;
        } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
            // The error text is made before finish closes the descriptor, which could change
            // errno.
            return finish(unreachable(QString::fromLocal8Bit(std::strerror(errno))));
        } else if (!await(fd, POLLOUT, deadline)) {
            return finish(unreachable(QStringLiteral("a nyomtató nem vette át a jegyet időben")));
        }
    }
    return finish({});
}

PrintOutcome toCups(const PrinterTarget &target, const PrinterTiming &timing,
                    const QByteArray &bytes) {
    if (bytes.isEmpty())
        return {};
    QProcess lp;
    // The bytes as they are, from the standard input; each argument on its own, no shell.
    lp.start(QStringLiteral("lp"), {QStringLiteral("-s"), QStringLiteral("-d"), target.queue,
                                    QStringLiteral("-o"), QStringLiteral("raw")});
    if (!lp.waitForStarted(int(timing.connect.count())))
        return unreachable(QStringLiteral("az lp nem indult el: ") + lp.errorString());
    lp.write(bytes);
    // This gives lp the end of its input; without it lp would go on waiting for more until the
    // time limit.
    lp.closeWriteChannel();
    if (!lp.waitForFinished(int(timing.cups.count()))) {
        lp.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        lp.waitForFinished();
        return unreachable(QStringLiteral("az lp nem végzett időben"));
    }
    // Success means that CUPS accepted the job; a printer that stops later is not seen here.
    if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0)
        return unreachable(QString::fromLocal8Bit(lp.readAllStandardError()).trimmed());
    return {};
}
} // namespace

PrintOutcome sendReceipt(const PrinterTarget &target, const PrinterTiming &timing,
                         const QByteArray &bytes) {
    switch (target.kind) {
    case PrinterTarget::Kind::Socket:
        return toSocket(target, timing, bytes);
    case PrinterTarget::Kind::Device:
        return toDevice(target, timing, bytes);
    case PrinterTarget::Kind::Cups:
        return toCups(target, timing, bytes);
    }
    // Reached only by a kind outside the enum.
    return unreachable({});
}
