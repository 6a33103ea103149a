// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/bus/serialport.h"

// The display and printer units on a bus without a line: every complete frame is
// acknowledged a few milliseconds later, and every `pressEvery`-th printer poll reports
// a pressed button, so tickets are issued and printed while the terminals poll.
class SimulatedUnits : public SerialPort {
    Q_OBJECT
public:
    explicit SimulatedUnits(int pressEvery, QObject *parent = nullptr);

    bool isOpen() const override { return opened; }
    int open(const QString &device) override;
    void close() override;
    void write(const QByteArray &bytes) override;
    // Every write is taken at once: nothing waits to be handed over.
    void flush() override {}
    std::optional<quint8> readByte() override;
    qint64 bytesAvailable() const override { return pending.size(); }
    void discardInput() override { pending.clear(); }
    void discardOutput() override {}

    int framesAnswered = 0;
    int buttonsPressed = 0;

private:
    void answer(const QByteArray &frame);

    int pressEvery;
    int polls = 0;
    bool opened = false;
    QByteArray frame;
    QByteArray pending;
};
