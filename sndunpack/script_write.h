// Writing a decoded sound object as a sound script.
#pragma once

#include <string>

#include "sound/object_read.h"

namespace sndunpack {

// The script text: three header comment lines, then for each channel that
// has notes a block of its offset comment, "tone" or "noise", one note line
// each ("%6d, %6d, %6d" with the type in front where it changes) and its
// length comment.  An empty tone channel before a later tone channel with
// notes gets a block without note lines, so that it keeps its place when
// the script is compiled again; other empty channels write nothing.
std::string script_write(const sound::sound_object& object);

}  // namespace sndunpack
