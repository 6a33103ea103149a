// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

// What the pages need to know of a request target as it came, before the HTTP layer
// decodes it.
struct RequestTarget {
    std::size_t length = 0;
    // An encoded NUL ("%00") anywhere, which would cut the decoded path or a value short
    // and so answer another page than the one asked for.
    bool hasNul = false;
    // Query parameters ("a=1&b&" has three).
    int parameters = 0;

    static RequestTarget read(std::string_view target);
};

// The path of a decoded target in origin form: the absolute form a proxy sends
// ("http://host:port/path") loses its scheme and host ("/" when it has no path).
std::string_view originPath(std::string_view path);
