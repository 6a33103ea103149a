// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// The units' samples as a WAV file: 16-bit mono PCM at 15625 samples per second.
constexpr quint32 unitSampleRate = 15625;
QByteArray monoWavFile(const QByteArray &samples);
