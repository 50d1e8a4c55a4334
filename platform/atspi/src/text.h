// Text as the accessibility bus counts it: offsets in characters (code points) of UTF-8 text,
// and the units (character, word, line) that a screen reader steps by.
#pragma once

#include <cstdint>
#include <string>

namespace qv_text {

struct Range {
    int start = 0;
    int end = 0;
};

enum class Unit { character, word, all };

int length(const std::string& s);
// The characters [start, end), clamped to the text.
std::string slice(const std::string& s, int start, int end);
std::uint32_t code_point_at(const std::string& s, int offset);  // 0 past the end
// Invalid sequences replaced by U+FFFD.
std::string valid_utf8(const std::string& s);

Unit unit_of_boundary(std::uint32_t boundary);        // the older boundary types
Unit unit_of_granularity(std::uint32_t granularity);  // the newer granularities
// The unit that holds offset (where 0), the one before it (-1) or after it (1). A word runs from
// its first character to the first character of the next word, as a word-start boundary counts it;
// a single-line field is one line.
Range unit_around(const std::string& s, int offset, Unit unit, int where);

}  // namespace qv_text
