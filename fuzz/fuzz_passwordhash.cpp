// SPDX-License-Identifier: GPL-3.0-or-later
// The stored setup password hash as the terminal reads setuppassword.txt.
#include "fuzz/support/fuzzworkspace.h"
#include "terminal/storedpasswordhash.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    readStoredPasswordHash(fuzzInput(data, size));
    return 0;
}
