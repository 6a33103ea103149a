// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/openfiles.h"

#include <algorithm>
#include <limits>
#include <sys/resource.h>

// Reads and raises the process's soft limit of open files, and works out how many web connections
// fit under it.
long raiseOpenFilesLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit); // on failure the old limit stays
    }
    return openFilesLimit();
}

long openFilesLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    return limit.rlim_cur == RLIM_INFINITY ? std::numeric_limits<long>::max()
                                           : long(limit.rlim_cur);
}

// With a limit of 1024, 1024 - 512 leaves 512, so 1000 wanted become 512; with a limit of 500 the
// result is 1.
int webConnectionsWithin(long limit, int wanted) {
    return int(std::clamp(limit - reservedDescriptors, 1L, long(std::max(wanted, 1))));
}
