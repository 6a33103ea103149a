// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

// Points the server's port name "COM<number>" at `device` in the `comports.txt` of the
// server's working folder, making the folder where it is missing: the line of that name
// is replaced (or added), every other line stays. False, with the reason in `error`, when
// the folder cannot be made or the file cannot be written.
bool writeComPortLine(const QString &folder, int number, const QString &device, QString *error);

// The simulator's line in comports.txt for as long as the simulator runs: when this ends
// the file is put back as it was found (its old content, or no file at all), so that a
// later server start without the simulator does not look for its vanished line.
class ComPortsEntry {
public:
    ComPortsEntry() = default;
    ~ComPortsEntry();
    ComPortsEntry(const ComPortsEntry &) = delete;
    ComPortsEntry &operator=(const ComPortsEntry &) = delete;

    // As writeComPortLine, remembering the file as it was first.
    bool point(const QString &folder, int number, const QString &device, QString *error);

private:
    QString path;
    std::optional<QByteArray> previous; // nothing: there was no file
    bool written = false;
};
