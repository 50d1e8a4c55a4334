#include "text.h"

#include <vector>

namespace qv_text {
namespace {

// Decodes one sequence at i; an invalid one counts as one character of one byte.
std::uint32_t decode(const std::string& s, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra = b0 < 0x80 ? 0 : (b0 >> 5) == 6 ? 1 : (b0 >> 4) == 14 ? 2 : (b0 >> 3) == 30 ? 3 : -1;
    std::uint32_t cp = extra == 0 ? b0 : extra == 1 ? (b0 & 0x1F) : extra == 2 ? (b0 & 0x0F) : (b0 & 0x07);
    if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b >> 6) != 2) {
            ++i;
            return 0xFFFD;
        }
        cp = cp << 6 | (b & 0x3F);
    }
    static const std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return cp;
}

std::vector<std::uint32_t> decode_all(const std::string& s)
{
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < s.size();)
        out.push_back(decode(s, i));
    return out;
}

void encode(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_space(std::uint32_t cp)
{
    return cp == ' ' || cp == '\t' || cp == 0xA0 || cp == 0x3000;
}

int clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

int length(const std::string& s)
{
    return static_cast<int>(decode_all(s).size());
}

std::string slice(const std::string& s, int start, int end)
{
    std::vector<std::uint32_t> cps = decode_all(s);
    const int n = static_cast<int>(cps.size());
    start = clamp(start, 0, n);
    end = clamp(end, start, n);
    std::string out;
    for (int i = start; i < end; ++i)
        encode(out, cps[i]);
    return out;
}

std::uint32_t code_point_at(const std::string& s, int offset)
{
    std::vector<std::uint32_t> cps = decode_all(s);
    return offset >= 0 && offset < static_cast<int>(cps.size()) ? cps[offset] : 0;
}

std::string valid_utf8(const std::string& s)
{
    std::string out;
    for (std::uint32_t cp : decode_all(s))
        encode(out, cp);
    return out;
}

Unit unit_of_boundary(std::uint32_t boundary)
{
    return boundary == 0 ? Unit::character : boundary <= 2 ? Unit::word : Unit::all;
}

Unit unit_of_granularity(std::uint32_t granularity)
{
    return granularity == 0 ? Unit::character : granularity == 1 ? Unit::word : Unit::all;
}

Range unit_around(const std::string& s, int offset, Unit unit, int where)
{
    std::vector<std::uint32_t> cps = decode_all(s);
    const int n = static_cast<int>(cps.size());
    if (unit == Unit::all)
        return where < 0 ? Range{0, 0} : where > 0 ? Range{n, n} : Range{0, n};
    if (unit == Unit::character) {
        const int at = clamp(offset + where, 0, n);
        return {at, at < n ? at + 1 : n};
    }
    // Word starts: the first character of the text and every non-space after a space.
    std::vector<int> starts{0};
    for (int i = 1; i < n; ++i)
        if (!is_space(cps[i]) && is_space(cps[i - 1]))
            starts.push_back(i);
    starts.push_back(n);
    offset = clamp(offset, 0, n);
    int k = 0;
    while (k + 1 < static_cast<int>(starts.size()) - 1 && starts[k + 1] <= offset)
        ++k;
    k += where;
    if (k < 0)
        return {0, 0};
    if (k >= static_cast<int>(starts.size()) - 1)
        return {n, n};
    return {starts[k], starts[k + 1]};
}

}  // namespace qv_text
