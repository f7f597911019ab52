// String tokenizer and whole-file loader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

// Splits str in place at any character of delimiters.  Pass the string on
// the first call and nullptr after that; *save_ptr holds the place to go
// on from (nullptr once the string is used up).  Leading delimiters are not
// skipped, so a string that begins with one gives an empty first token; a
// run of delimiters after a token is one separator, and delimiters at the
// end end the sequence.  Returns nullptr when there is nothing left.
// Asserts: save_ptr != 0, delimiters != 0.
char* token_next(char* str, const char* delimiters, char** save_ptr);

// The number at the start of text exactly as strtod(text, nullptr) reads
// it: leading white space, a sign, decimals, exponents, hexadecimal, inf
// and nan, and 0 where no number begins.  Plain decimals of up to 15
// digits (the usual fields of a script) are read directly.
double decimal_read(const char* text);

// True when name ends in ending, letters compared in any case (".ASS" ends in ".ass").
bool name_ends_with(const char* name, const char* ending);

// True when the open stream is a folder, which opens for reading like a
// file but has no bytes to read.
bool file_is_folder(std::FILE* file);

// The whole file at path, or nothing when it cannot be opened or read
// completely, with errno saying why (EISDIR for a folder).  An empty file
// loads as an empty block.
std::optional<std::vector<std::uint8_t>> file_load(const char* path);
