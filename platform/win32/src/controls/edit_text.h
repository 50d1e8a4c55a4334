// Positions in UTF-8 text for the edit control: a position is a byte offset that never falls
// inside a multi-byte character.
#pragma once

#include <cstddef>
#include <string>

namespace win32::ctl {

// The boundary at or before pos (pos clamped to the text first).
std::size_t floor_boundary(const std::string& s, std::size_t pos);
std::size_t next_char(const std::string& s, std::size_t pos);
std::size_t prev_char(const std::string& s, std::size_t pos);
// Word moves as Ctrl+Left/Right make them: to the start of the previous / next word.
std::size_t prev_word(const std::string& s, std::size_t pos);
std::size_t next_word(const std::string& s, std::size_t pos);
// The word around pos (for a double click): [start, end).
void word_at(const std::string& s, std::size_t pos, std::size_t& start, std::size_t& end);
// The longest prefix of s of at most max_bytes that ends on a boundary.
std::string cut_to(const std::string& s, std::size_t max_bytes);
// The first line of s (what a single-line field takes from pasted text).
std::string first_line(const std::string& s);
// UTF-8 for a typed code point; empty for one that is not a character.
std::string encode_code_point(unsigned long cp);

}  // namespace win32::ctl
