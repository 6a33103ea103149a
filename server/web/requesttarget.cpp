// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/requesttarget.h"

#include <algorithm>
#include <cctype>

// Measures a raw request target and, separately, strips scheme and host from a decoded one.
// Parameters are counted from the first '?' on, one more than the '&' after it: "/stats?a=1&b&"
// gives 3, "/stats?" gives 1 and "/stats" 0.
RequestTarget RequestTarget::read(std::string_view target) {
    const std::size_t query = target.find('?');
    const int parameters =
        query == std::string_view::npos
            ? 0
            : 1 + int(std::count(target.begin() + std::ptrdiff_t(query), target.end(), '&'));
    return {target.size(), target.find("%00") != std::string_view::npos, parameters};
}

namespace {
bool startsWithoutCase(std::string_view text, std::string_view start) {
    // The length check comes first, as std::equal would read past a shorter text. `start` must be
    // in lower case, since only the given text is lowered.
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(), [](char lower, char given) {
               return std::tolower(static_cast<unsigned char>(given)) == lower;
           });
}
} // namespace

std::string_view originPath(std::string_view path) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (!startsWithoutCase(path, scheme))
            continue;
        const std::string_view rest = path.substr(scheme.size());
        const std::size_t slash = rest.find('/');
        return slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    }
    return path;
}
