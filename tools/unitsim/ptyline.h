// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/unitsim/unitline.h"

#include <memory>
#include <QSocketNotifier>

// A pseudo-terminal pair: the server opens the slave by its path, the units read and
// write the master. The units keep the slave open themselves, so that the master
// stays readable while the server has its port closed, and set it raw, so that
// nothing the units send is echoed back to them before the server opens it.
class PtyLine : public UnitLine {
    Q_OBJECT
public:
    explicit PtyLine(QObject *parent = nullptr);
    ~PtyLine() override;

    // False, with the system's reason in `error`, when no pair could be made.
    bool open(QString *error);

    QString serverDevice() const override { return slavePath; }
    bool write(const QByteArray &bytes) override;

private:
    void onReadable();

    int masterFd = -1;
    int slaveFd = -1;
    QString slavePath;
    std::unique_ptr<QSocketNotifier> notifier;
};
