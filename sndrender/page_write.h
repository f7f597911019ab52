// The page to watch and listen: the piano roll and the sound in one file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sndrender/piano_roll.h"

namespace sndrender {

// A self-contained HTML5 page titled name (any bytes, escaped): an audio
// player whose source is opus (an Ogg Opus file) as a data URI, the roll inline, a line across
// the roll at the playing position, and a click on the roll seeking there.
// Nothing is fetched.
std::string page_write(const piano_roll& roll, const std::vector<std::uint8_t>& opus, const std::string& name);

}  // namespace sndrender
