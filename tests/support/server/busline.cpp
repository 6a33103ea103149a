// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/server/busline.h"

#include "server/bus/qtserialport.h"
#include "support/server/fakeserialport.h"
#include "support/server/ptypair.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {

// Gives bus tests one interface over two lines: an in-memory port and a real adapter on a
// pseudo-terminal. Bytes from the units go in through unitsSend(), and fromServer() collects what
// the program wrote. The fake moves queued writes to the line from the event loop, so its waits
// must keep processing events.
class FakeBusLine final : public BusLine {
public:
    SerialPort &port() override { return fake; }
    QString device() const override { return QStringLiteral("/dev/ttyS0"); }
    void unitsSend(const QByteArray &bytes) override { fake.deliver(bytes); }
    QByteArray fromServer(qsizetype count, int timeoutMs) override {
        const QDeadlineTimer deadline(timeoutMs);
        while (fake.written.size() - taken < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Takes everything past the mark, even beyond `count`, or whatever came before the
        // timeout; moving the mark keeps the next call from returning it again.
        const QByteArray bytes = fake.written.mid(taken);
        taken = fake.written.size();
        return bytes;
    }
    void rejectWrites() override {
        // Bytes already queued still go out: with 30 sent and 10 queued the limit is 40, and the
        // next byte written is the first one rejected.
        fake.writeFailsAt = int(fake.written.size() + fake.unsent.size());
    }

private:
    FakeSerialPort fake;
    qsizetype taken = 0;
};

class PtyBusLine final : public BusLine {
public:
    // The program's port closes before the pair goes.
    ~PtyBusLine() override { real.close(); }
    SerialPort &port() override { return real; }
    QString device() const override { return pty.slavePath(); }
    void unitsSend(const QByteArray &bytes) override { pty.writeToMaster(bytes); }
    QByteArray fromServer(qsizetype count, int timeoutMs) override {
        return pty.readFromMaster(count, timeoutMs);
    }
    void rejectWrites() override { pty.hangUp(); }

private:
    PtyPair pty;
    QtSerialPort real;
};

} // namespace

std::unique_ptr<BusLine> BusLine::make(Kind kind) {
    if (kind == Kind::Fake)
        return std::make_unique<FakeBusLine>();
    return std::make_unique<PtyBusLine>();
}

bool BusLine::waitUntilWaiting(qint64 count, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // The bytes are counted but not read, so they stay in the port for the code under test.
    while (port().bytesAvailable() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return port().bytesAvailable() >= count;
}
