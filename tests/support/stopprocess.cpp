// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/stopprocess.h"

#include <QProcess>

// Tries terminate() first and kills only when that wait runs out; a process already stopped is
// judged by its recorded exit alone.
bool stopProcess(QProcess &process) {
    if (process.state() == QProcess::NotRunning)
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    process.terminate();
    if (process.waitForFinished(10000))
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    process.kill();
    process.waitForFinished(2000);
    return false;
}
