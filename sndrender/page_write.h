// Pages to watch and listen: piano rolls and their sounds in one file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sndrender/piano_roll.h"

namespace sndrender {

// One sound of a page: a heading, then its roll and a player of its Ogg
// Opus file; or, where roll is empty (a sound that cannot be played), the
// heading alone.
struct page_section {
    std::string heading;            // text, escaped; empty for none
    piano_roll roll;                // svg empty for none
    std::vector<std::uint8_t> opus;
};

// A self-contained HTML5 page titled title (any bytes, escaped), with
// heading as its first line where given, then each section: an audio
// player whose source is its Ogg Opus file as a data URI and the roll
// inline, with a line down the roll's lanes (top to bottom) at the playing
// position and a click on the roll seeking its own player there.  Starting
// one player pauses any other.  Nothing is fetched.
std::string page_write(const std::string& title, const std::string& heading, const std::vector<page_section>& sections);

// The page of one sound, named name.
std::string page_write(const piano_roll& roll, const std::vector<std::uint8_t>& opus, const std::string& name);

}  // namespace sndrender
