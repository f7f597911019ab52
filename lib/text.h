// Text helpers for the files written for other programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The code point that starts at utf8[i], advancing i past it; U+FFFD for
// a byte that does not start a well-formed sequence.  Asserts nothing:
// i < utf8.size() is the caller's.
unsigned utf8_next(const std::string& utf8, std::size_t& i);

// Appends code (at most 0x10FFFF) as UTF-8.
void utf8_append(std::string& out, unsigned code);

// bytes (a file name, say) as well-formed UTF-8 XML text, fit for an
// element or a quoted attribute: & < > " ' escaped, malformed bytes and
// the controls XML does not allow as U+FFFD.
std::string xml_escaped(const std::string& bytes);

// bytes (a line of a file, a request's path) fit to print on a terminal:
// well-formed UTF-8 kept, every control character (below 0x20, and 0x7F
// to 0x9F) and every malformed byte written as \xHH, a backslash as \\,
// so that no escape sequence of the input reaches the terminal.
std::string terminal_safe(const std::string& bytes);

// n with a comma every three digits: "1,234".
std::string count_text(std::uint64_t n);

// size bytes as base64 with padding.
std::string base64(const std::uint8_t* data, std::size_t size);
