// The sound a tool that plays or stores sounds is given.
#pragma once

#include <cstdint>
#include <vector>

namespace sndrender {

// The script at path compiled as sndpack compiles it, what of it does not
// fit or is a slip said as it is read (with verbose, the opening and the
// parsing too); or else the object file's bytes.  A MIDI or VGM file is
// refused with the sndimport command that makes it a sound ("main():
// tune.mid is a MIDI file: sndimport -i tune.mid -o tune.aso makes it a
// sound", the name terminal_safe), a file that cannot be opened with its
// reason; run_error.
std::vector<std::uint8_t> sound_input(const char* path, bool script, bool verbose);

}  // namespace sndrender
