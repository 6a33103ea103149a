// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Descriptors kept for everything but the web pages: the clerk terminals, the bus, the
// files and the history. Web connections get only what is left beyond these, so a clerk
// terminal is never refused because browsers hold the descriptors.
inline constexpr long reservedDescriptors = 512;

// Raises the soft limit of open files to the hard limit (the desktop's default soft
// limit of 1024 is far below what the machine allows). Returns the soft limit in force.
long raiseOpenFilesLimit();

// The soft limit of open files in force now.
long openFilesLimit();

// How many of `wanted` web connections fit beside the reserve under `limit` (at least 1).
int webConnectionsWithin(long limit, int wanted);
