// The stored setup password hash as the terminal reads setuppassword.txt.
#include "terminal/storedpasswordhash.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    readStoredPasswordHash(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
