// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The units' end of the serial line.
class UnitLine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The device the server opens to reach the units.
    virtual QString serverDevice() const = 0;
    // False when the line did not take all bytes.
    virtual bool write(const QByteArray &bytes) = 0;

signals:
    void received(const QByteArray &bytes);
};
