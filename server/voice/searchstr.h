// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// How many bytes of a WAV file's start are searched for its markers.
inline constexpr int wavHeaderSearchLength = 255;

// The first offset at which `pattern` lies wholly within the first 255 bytes of
// `buffer`, compared byte for byte; -1 when it occurs nowhere there.
int searchstr(const QByteArray &buffer, const QByteArray &pattern);
