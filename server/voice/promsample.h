// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/voice/wavfile.h"

#include <functional>
#include <QByteArray>

// A sample as the units' voice memory holds it: its data bytes copied in pairs (an odd
// last byte left out, a zero in its place), then zeros to the end of its last 528-byte
// page. The image build lays every listed sample out so, and the board's announcement
// joins the same bytes, so that both sound alike.
namespace promsample {

// The pages a sample of `dataSize` bytes takes.
qint64 pagesFor(qint64 dataSize);
// The bytes it takes in the memory: whole pages.
qint64 bytesFor(qint64 dataSize);

// Where the copied bytes go; false when they could not be written.
using Sink = std::function<bool(const char *bytes, qint64 length)>;
enum class Copy { done, sampleFailed, sinkFailed };

// Copies the sample of `wav`, open and standing at its first data byte, through `sink`,
// `buffer` bytes at a time (not empty when the sample has data). On sampleFailed the reason
// is in `wav.error()`.
Copy copy(WavFile &wav, const Sink &sink, QByteArray &buffer);

} // namespace promsample
