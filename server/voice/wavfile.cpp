// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/voice/wavfile.h"

#include "server/voice/searchstr.h"

#include <QFile>
#include <QtEndian>

// Checks a WAV file by searching its start for two markers instead of walking its chunks, then
// hands out the sample bytes in sequence. open() must succeed before holdsStatedData() or read()
// is called, since both work from the file position it leaves. Failures end in fail(), which
// stores the message and closes the device.
WavFile::WavFile(const QString &path) : WavFile(std::make_unique<QFile>(path), path) {}

WavFile::WavFile(std::unique_ptr<QIODevice> device, const QString &name)
    : file(std::move(device)), name(name) {}

bool WavFile::open() {
    if (!file->open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot open file %1. %2").arg(name, file->errorString()));
    QByteArray start(wavHeaderSearchLength, '\0');
    // All 255 bytes must be there: a shorter file is refused here even if its header is complete.
    if (!readAt(0, start.data(), start.size()))
        return false;
    const QByteArray formatMarker = QByteArrayLiteral("WAVEfmt ");
    const QByteArray dataMarker = QByteArrayLiteral("data");
    const int format = searchstr(start, formatMarker);
    const int data = searchstr(start, dataMarker);
    if (format < 0)
        return missingMarker(formatMarker);
    if (data < 0)
        return missingMarker(dataMarker);

    uchar field[4];
    // Skips the 8-byte marker and the 4-byte chunk size. With the marker at offset 8 this reads
    // bytes 20 to 23, the format tag and then the channel count.
    if (!readAt(format + 12, reinterpret_cast<char *>(field), 4))
        return false;
    if (qFromLittleEndian<quint16>(field) != 1)
        return fail(QStringLiteral("Nem RAW-PCM formátum"));
    if (qFromLittleEndian<quint16>(field + 2) != 1)
        return fail(QStringLiteral("Csak mono csatorna exportálható!"));
    // The size follows the four letters of the marker, and reading it leaves the file at the first
    // sample byte: a marker at 36 puts the size at 40 and the samples at 44.
    if (!readAt(data + 4, reinterpret_cast<char *>(field), 4))
        return false;
    size = qFromLittleEndian<quint32>(field);
    return true;
}

bool WavFile::holdsStatedData() {
    // Compares what is left after the current position: a stated size of 1001 needs 1000 bytes.
    if (file->size() - file->pos() >= qint64(size / 2 * 2))
        return true;
    return endOfFile();
}

bool WavFile::read(char *into, qint64 length) {
    const qint64 got = file->read(into, length);
    if (got == length)
        return true;
    // A negative count is a read error with a reason from the device; a short one is treated as
    // the end of the file.
    if (got < 0)
        return fail(QStringLiteral("Cannot read file %1. %2").arg(name, file->errorString()));
    return endOfFile();
}

bool WavFile::readAt(qint64 offset, char *into, qint64 length) {
    if (!file->seek(offset))
        return endOfFile();
    return read(into, length);
}

bool WavFile::missingMarker(const QByteArray &marker) {
    return fail(QStringLiteral("A(z) %1 file első 255 bájtjában nem található a \"%2\" "
                               "jelölés: nem használható WAV file!")
                    .arg(name, QString::fromLatin1(marker)));
}

bool WavFile::endOfFile() {
    return fail(QStringLiteral("Read beyond end of file %1.").arg(name));
}

bool WavFile::fail(const QString &text) {
    message = text;
    // Callers build the text first, so errorString() is read while the device is still open.
    file->close();
    return false;
}
