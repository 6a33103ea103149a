// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/monowavfile.h"

#include <QtEndian>

namespace {
// Builds a WAV file in memory by appending the header fields in their fixed order and then the
// samples unchanged. Both helpers write the low byte first whatever the machine's own byte order,
// as RIFF requires.
void appendLittleEndian32(QByteArray &bytes, quint32 value) {
    char field[4];
    qToLittleEndian(value, field);
    bytes.append(field, 4);
}

void appendLittleEndian16(QByteArray &bytes, quint16 value) {
    char field[2];
    qToLittleEndian(value, field);
    bytes.append(field, 2);
}
} // namespace

QByteArray monoWavFile(const QByteArray &samples) {
    constexpr quint16 bytesPerSample = 2;
    const auto dataSize = static_cast<quint32>(samples.size());
    QByteArray file("RIFF");
    // Counts what follows this field: 4 bytes for "WAVE", 24 for the format chunk, 8 for the data
    // chunk's header. 1000 bytes of samples give 1036.
    appendLittleEndian32(file, 36 + dataSize);
    file += "WAVEfmt ";
    appendLittleEndian32(file, 16);
    appendLittleEndian16(file, 1); // PCM
    appendLittleEndian16(file, 1); // mono
    appendLittleEndian32(file, unitSampleRate);
    appendLittleEndian32(file, unitSampleRate * bytesPerSample);
    appendLittleEndian16(file, bytesPerSample);
    appendLittleEndian16(file, 16);
    file += "data";
    appendLittleEndian32(file, dataSize);
    file += samples;
    return file;
}
