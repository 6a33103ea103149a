#pragma once

#include <QString>

// Points the server's port name "COM<number>" at `device` in the `comports.txt` of the
// server's working folder: the line of that name is replaced (or added), every other
// line stays. False, with the reason in `error`, when the file cannot be written.
bool writeComPortLine(const QString &folder, int number, const QString &device, QString *error);
