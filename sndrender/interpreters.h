// The interpreter versions games shipped with, and the one ScummVM takes
// for a game whose own is not known.  Each is a version player_of takes.
#pragma once

#include <array>
#include <string_view>

namespace sndrender {

inline constexpr std::array<std::string_view, 9> interpreter_versions = {
    "2.089", "2.272", "2.411", "2.425", "2.440", "2.917", "2.936", "3.002.086", "3.002.149",
};

// ScummVM's interpreter for a game of game_version (2 or 3) that names none.
constexpr std::string_view scummvm_default_version(int game_version)
{
    return game_version == 3 ? "3.002.149" : "2.917";
}

}  // namespace sndrender
