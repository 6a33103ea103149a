// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QQueue>
#include <QTimer>

// Plays one direction of the line at its real speed: 38400 bit/s with 10 bits a byte
// (start, 8 data, stop), about 260 µs a byte. Bytes put in come out no sooner than the
// line could have carried them, each byte after the one before it, and after the
// turnaround of the sender when the line was quiet. What has arrived is handed on when
// the last byte on its way arrives: a receiver acts on whole frames only, and fewer
// wake-ups keep the pacing close to the line on a busy machine.
class LinePacing : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 byteNanoseconds = 10 * 1'000'000'000LL / 38400;

    explicit LinePacing(QObject *parent = nullptr);

    // How long the sender waits before it starts sending on a quiet line.
    void setTurnaround(int milliseconds) { turnaround = qint64(milliseconds) * 1'000'000; }

public slots:
    void put(const QByteArray &bytes);

signals:
    // The bytes that have reached the far end of the line since the last signal.
    void arrived(const QByteArray &bytes);

private:
    void release();

    struct Byte {
        qint64 arrivesAt; // nanoseconds on `clock`
        char value;
    };
    QElapsedTimer clock;
    QQueue<Byte> travelling;
    qint64 lineFreeAt = 0;
    qint64 turnaround = 0;
    QTimer nextArrival;
};
