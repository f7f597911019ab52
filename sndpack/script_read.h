// Reading a sound script into a song.
#pragma once

#include <cstdio>

#include "sndpack/song.h"

namespace sndpack {

// Reads the script from scr to its end.  Notices and warnings go to
// standard output and the reading goes on; a script error prints its
// message ("script_read(): ... @ <line>", or "unable to read input" when
// reading fails before the end) and throws run_error.
// Asserts: scr != NULL.
song_ptr script_read(std::FILE* scr);

}  // namespace sndpack
