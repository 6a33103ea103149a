// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QProcess;

// Asks a program to close as Ctrl-C or a shutdown would; true when it closed by itself
// with exit code 0 (a sanitizer report makes the code non-zero). A program that does not
// close within 10 s is killed.
bool stopProcess(QProcess &process);
