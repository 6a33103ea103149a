// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/bigdigits.h"

#include <array>

namespace {
// Draws text as five strings by appending each character's glyph, row by row, from left to right.
constexpr int glyphRows = 5;

// Each glyph is three columns wide in all five rows, blanks included; a shorter string would shift
// everything to its right out of line.
std::array<const char *, glyphRows> glyph(QChar c) {
    switch (c.unicode()) {
    case '0':
        return {"###", "# #", "# #", "# #", "###"};
    case '1':
        return {" # ", "## ", " # ", " # ", "###"};
    case '2':
        return {"###", "  #", "###", "#  ", "###"};
    case '3':
        return {"###", "  #", " ##", "  #", "###"};
    case '4':
        return {"# #", "# #", "###", "  #", "  #"};
    case '5':
        return {"###", "#  ", "###", "  #", "###"};
    case '6':
        return {"###", "#  ", "###", "# #", "###"};
    case '7':
        return {"###", "  #", " # ", " # ", " # "};
    case '8':
        return {"###", "# #", "###", "# #", "###"};
    case '9':
        return {"###", "# #", "###", "  #", "###"};
    case '?':
        return {"###", "  #", " ##", "   ", " # "};
    case '-':
        return {"   ", "   ", "###", "   ", "   "};
    default:
        return {"   ", "   ", "   ", "   ", "   "};
    }
}
} // namespace

QStringList bigDigits(const QString &text) {
    // Empty text returns these five empty rows.
    QStringList rows(glyphRows);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto shape = glyph(text.at(i));
        for (int row = 0; row < glyphRows; ++row) {
            // The gap goes between glyphs only, so n characters make rows of 4n - 1 columns: " 17"
            // gives 11, its leading space being a blank glyph.
            if (i > 0)
                rows[row] += QLatin1Char(' ');
            rows[row] += QLatin1String(shape[row]);
        }
    }
    return rows;
}
