// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulatedunits.h"

#include <QTimer>

namespace {
constexpr qsizetype headerSize = 9;
constexpr int replyDelayMs = 5;
} // namespace

SimulatedUnits::SimulatedUnits(int pressEvery, QObject *parent)
    : SerialPort(parent), pressEvery(pressEvery) {}

int SimulatedUnits::open(const QString &) {
    opened = true;
    return 0;
}

void SimulatedUnits::close() {
    opened = false;
    pending.clear();
    frame.clear();
}

// Collects bytes until a whole frame is there, so a frame may arrive over several writes.
void SimulatedUnits::write(const QByteArray &bytes) {
    frame += bytes;
    if (frame.size() <= headerSize)
        return;
    // The byte after the header gives the data length, and one more byte follows the data: a
    // length of 5 makes 9 + 1 + 5 + 1 = 16 bytes.
    const qsizetype complete = headerSize + 1 + quint8(frame.at(headerSize)) + 1;
    if (frame.size() < complete)
        return;
    const QByteArray written = frame.first(complete);
    frame.remove(0, complete);
    QTimer::singleShot(replyDelayMs, this, [this, written] { answer(written); });
}

std::optional<quint8> SimulatedUnits::readByte() {
    if (pending.isEmpty())
        return std::nullopt;
    const quint8 byte = quint8(pending.front());
    pending.remove(0, 1);
    return byte;
}

void SimulatedUnits::answer(const QByteArray &written) {
    // The port may have been closed during the reply delay.
    if (!opened)
        return;
    quint8 databyte = 0;
    // Only printer frames advance the poll count.
    if (written.startsWith("!PRINTERS") && ++polls % pressEvery == 0) {
        // Bit 7 marks a press and bits 4 to 6 hold the button, 0 to 7 in turn: the third press
        // gives 0xA0.
        databyte = quint8(0x80 | ((buttonsPressed % 8) << 4));
        ++buttonsPressed;
    }
    ++framesAnswered;
    pending += QByteArray("!CENTRAL*") + char(databyte);
    Q_EMIT charactersReceived();
}
