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

}  // namespace

bool is_boundary(const std::string& s, std::size_t pos)
{
    return pos == 0 || pos >= s.size() || !continuation(s[pos]);
}

std::size_t floor_boundary(const std::string& s, std::size_t pos)
{
    if (pos >= s.size())
        return s.size();
    // A stray run of continuation bytes counts as characters of one byte each beyond 3.
    std::size_t start = pos;
    while (pos > 0 && continuation(s[pos]) && start - pos < 3)
        --pos;
    return continuation(s[pos]) ? start : pos;
}

std::size_t next_char(const std::string& s, std::size_t pos)
{
    if (pos >= s.size())
        return s.size();
    std::size_t n = pos + 1;
    while (n < s.size() && continuation(s[n]) && n - pos < 4)
        ++n;
    return n;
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
