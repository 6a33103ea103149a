// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

// Builds the units' voice memory from a voice sample list file with the server's own
// build, as the operator's "Betöltés" and "Összeállítás" would in the working folder
// `workdir`: PROMDATA.PRO is written there, and the result is the directory page
// followed by those data pages, which is what a download leaves in a unit. Nothing, with
// the server's messages in `error`, when the list can't be loaded or the build fails.
std::optional<QByteArray> buildVoiceMemory(const QString &listFile, const QString &workdir,
                                           QString *error);
