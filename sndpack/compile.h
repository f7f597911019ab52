// Compiling a script file into an object in memory.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sndpack/script_read.h"

namespace sndpack {

// Opens, reads and closes the script at path and packs it into an object
// whose channels all start within the header's 16-bit reach.  With verbose,
// names the opening and the parsing.  Notices and warnings go to standard
// output; an input that cannot be opened, a script error or a sound too
// long prints its message and throws run_error.  watch, where given, is
// told of every note and every skipped line as they are read.
std::vector<std::uint8_t> script_compile(const char* path, bool verbose, script_watch* watch = nullptr);

// The same for a script's text, a file's bytes.
std::vector<std::uint8_t> script_text_compile(std::span<const std::uint8_t> text, script_watch* watch = nullptr);

}  // namespace sndpack
