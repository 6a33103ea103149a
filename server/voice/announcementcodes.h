// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// Voice code strings: the sample numbers a unit plays, in order, ended by 0xFF. The
// ticket text is the number right-aligned in three characters ("  5"); "---" means no
// number. Pure functions: the caller's texts are not changed.

// The display announcement of a call: the number, a fixed middle part, then the counter.
QByteArray setupvoice(const QByteArray &ticket, const QByteArray &counter);
// The printer announcement of an issued ticket: the number alone.
QByteArray setupvoiceprinter(const QByteArray &ticket);
