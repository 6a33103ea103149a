// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QByteArray>
#include <QString>
#include <QStringList>

// The sound of an announcement as the display units play it, for the waiting-room
// board: for each voice code up to the 0xFF, the sample of that number as the units'
// memory holds it (see promsample.h), joined into one 16-bit mono WAV at 15625 Hz. A
// number without a file adds nothing, as the units have no pages for it.
//
// `samplePaths` holds the WAV path of each sample number, as column 2 of the sample
// list (an empty or missing path: no file). Reads the files; call it away from the
// calling's thread.
//
// Returns nothing, with the reason in `error`, when a listed file can't be read or is
// not mono PCM (the image build refuses such a list too, so the units never play half
// an announcement either) or when the samples would come to more than `maxBytes`.
std::optional<QByteArray> announcementWav(const QStringList &samplePaths, const QByteArray &codes,
                                          qint64 maxBytes, QString &error);
