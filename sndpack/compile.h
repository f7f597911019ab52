// Compiling a script file into an object in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/list.h"

namespace sndpack {

// Opens, reads and closes the script at path and packs it into an object
// whose channels all start within the header's 16-bit reach.  With verbose,
// names the opening and the parsing.  Notices and warnings go to standard
// output; an input that cannot be opened, a script error or a sound too
// long prints its message and throws run_error.
std::vector<std::uint8_t> script_compile(const char* path, bool verbose);

// The object of a song (a list of channel_record, or nullptr), as the
// compiler writes it.  A channel that would start past byte 65535 prints
// "main(): sound too long: channel N would start past byte 65535" and
// throws run_error.
std::vector<std::uint8_t> song_pack(list* song);

}  // namespace sndpack
