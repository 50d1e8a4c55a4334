#include "controls/edit_text.h"

#include "text/utf.h"

namespace win32::ctl {

namespace {

bool continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool space(const std::string& s, std::size_t pos)
{
    char c = s[pos];
    return c == ' ' || c == '\t';
}

// The length of the character that starts at pos: a whole well-formed UTF-8 sequence, else one
// byte. A stray or malformed byte is a character of its own, as the text decoder shows it.
std::size_t char_length(const std::string& s, std::size_t pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned lead = byte(pos);
    std::size_t length = 1;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // no overlong forms
        else if (lead == 0xED)
            high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return 1;
    }
    if (pos + length > s.size() || byte(pos + 1) < low || byte(pos + 1) > high)
        return 1;
    for (std::size_t i = 2; i < length; ++i) {
        if (!continuation(s[pos + i]))
            return 1;
    }
    return length;
}

}  // namespace

std::size_t floor_boundary(const std::string& s, std::size_t pos)
{
    if (pos >= s.size())
        return s.size();
    if (!continuation(s[pos]))
        return pos;
    // Inside a character only if a well-formed sequence that starts up to three bytes back
    // reaches over pos; a stray continuation byte starts a character of its own.
    for (std::size_t back = 1; back <= 3 && back <= pos; ++back) {
        const std::size_t start = pos - back;
        if (!continuation(s[start]))
            return start + char_length(s, start) > pos ? start : pos;
    }
    return pos;
}

std::size_t next_char(const std::string& s, std::size_t pos)
{
    if (pos >= s.size())
        return s.size();
    return pos + char_length(s, pos);
}

std::size_t prev_char(const std::string& s, std::size_t pos)
{
    if (pos == 0)
        return 0;
    if (pos > s.size())
        return s.size();
    return floor_boundary(s, pos - 1);
}

std::size_t prev_word(const std::string& s, std::size_t pos)
{
    pos = floor_boundary(s, pos);
    while (pos > 0 && space(s, pos - 1))
        --pos;
    while (pos > 0 && !space(s, pos - 1))
        pos = prev_char(s, pos);
    return pos;
}

std::size_t next_word(const std::string& s, std::size_t pos)
{
    pos = floor_boundary(s, pos);
    while (pos < s.size() && !space(s, pos))
        pos = next_char(s, pos);
    while (pos < s.size() && space(s, pos))
        ++pos;
    return pos;
}

void word_at(const std::string& s, std::size_t pos, std::size_t& start, std::size_t& end)
{
    pos = floor_boundary(s, pos);
    start = end = pos;
    if (pos < s.size() && space(s, pos)) {
        while (start > 0 && space(s, start - 1))
            --start;
        while (end < s.size() && space(s, end))
            ++end;
        return;
    }
    while (start > 0 && !space(s, start - 1))
        start = prev_char(s, start);
    while (end < s.size() && !space(s, end))
        end = next_char(s, end);
}

std::string cut_to(const std::string& s, std::size_t max_bytes)
{
    if (s.size() <= max_bytes)
        return s;
    return s.substr(0, floor_boundary(s, max_bytes));
}

std::string first_line(const std::string& s)
{
    std::size_t end = s.find_first_of("\r\n");
    return end == std::string::npos ? s : s.substr(0, end);
}

std::string encode_code_point(unsigned long cp)
{
    // A character that is not one (a surrogate, or past U+10FFFF) is dropped, not replaced.
    std::string out;
    if (cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF))
        append_utf8(out, static_cast<char32_t>(cp));
    return out;
}

}  // namespace win32::ctl
