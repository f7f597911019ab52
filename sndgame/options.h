// The game tool's command line.
#pragma once

#include <array>
#include <optional>

#include "lib/param.h"

namespace sndgame {

enum class action { list, extract, extract_all, put, remove };

struct game_config {
    const char* game;    // the game's folder, pointing into argv
    action what;
    int sound;           // 0..255; -1 for every sound (extract_all) and for list
    const char* input;   // put: an object, or a script ending in .ass
    const char* output;  // extract: a file ending in .aso or .ass; extract_all: a folder
    bool script;         // put: the input is a script; extract: the output is one
    bool verbose;
};

// Rows by position: game, list, extract, put, delete, input, output, help, verbose, positional.
inline constexpr int option_count = 10;
using option_table = std::array<param_desc, option_count>;

option_table options_new();

// The run's configuration when the game and one action with what it needs
// are given and help is not asked for; otherwise prints what is missing
// (unless help was asked for) and the usage text and returns nothing, for
// the run to end with status 0.  More than one action, a sound number
// outside 0 to 255 and a file of the wrong ending print "param_check():
// ..." and throw run_error.
std::optional<game_config> param_check(int pa_len, const param_desc* pa);

}  // namespace sndgame
