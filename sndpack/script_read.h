// Reading a sound script into a song.
#pragma once

#include <cstdio>
#include <array>
#include <string_view>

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
    int duration;        // ticks as read, before they are cut to 16 bits
    // The value, attenuation and duration fields' text, each up to its
    // comma or the line's end, the line end included.
    std::array<std::string_view, 3> fields;
};

// What a checking tool is told as a script is read.  The compiler itself
// watches nothing.
class script_watch {
public:
    virtual ~script_watch() = default;
    // Each note line as it is stored.
    virtual void note_read(const note_values& note) = 0;
    // Each line that is neither a comment, a channel line nor a note line
    // (text with its line end), in a channel or before the first one; the
    // reader then prints no notice of its own for it.
    virtual void line_skipped(int line, std::string_view text) = 0;
    // A note line read with type a because no type was in force (the
    // reader then prints no warning of its own).
    virtual void type_defaulted(int line) = 0;
};

// Reads the script from scr to its end, telling watch (where given) of
// each note and each skipped line.  Notices and warnings go to standard
// output and the reading goes on; a script error prints its message ("script_read(): ... @
// <line>", or "unable to read input" when reading fails before the end)
// and throws run_error.
// Asserts: scr != NULL.
song_ptr script_read(std::FILE* scr, script_watch* watch = nullptr);

// The same for a script's whole text.
song_ptr script_parse(std::string text, script_watch* watch = nullptr);

}  // namespace sndpack
