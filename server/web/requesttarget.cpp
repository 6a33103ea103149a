// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/requesttarget.h"

#include <algorithm>
#include <cctype>

RequestTarget RequestTarget::read(std::string_view target) {
    return {target.size(), target.find("%00") != std::string_view::npos};
}

namespace {
bool startsWithoutCase(std::string_view text, std::string_view start) {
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
