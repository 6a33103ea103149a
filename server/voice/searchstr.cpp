// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/voice/searchstr.h"

// Cutting the buffer before searching keeps a marker that straddles the limit from matching.
int searchstr(const QByteArray &buffer, const QByteArray &pattern) {
    return int(buffer.left(wavHeaderSearchLength).indexOf(pattern));
}
