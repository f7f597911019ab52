// Reading a sound script into a song.
#pragma once

#include <cstdio>
#include <functional>

#include "sndpack/song.h"

namespace sndpack {

// A note line's values as written and as read, for a tool that says what
// does not fit the chip (the compiler itself says nothing of them).
struct note_values {
    int line;
    char type;           // 'a', 'f', 'w' or 'p' as the line has it (or carries over)
    double written;      // the value field: a count, a frequency in hertz, a noise setting
    int value;           // as read: the count (of the hertz too), the noise setting
    int attenuation;     // as read, before it is cut to its 4 bits
    double written_attenuation;
};
using note_watch = std::function<void(const note_values&)>;

// Reads the script from scr to its end, telling watch (where given) of
// each note.  Notices and warnings go to standard output and the reading
// goes on; a script error prints its message ("script_read(): ... @
// <line>", or "unable to read input" when reading fails before the end)
// and throws run_error.
// Asserts: scr != NULL.
song_ptr script_read(std::FILE* scr, const note_watch& watch = {});

}  // namespace sndpack
