// The game tool's command line.
#pragma once

#include <array>
#include <optional>

#include "lib/param.h"
#include "sndrender/outputs.h"
#include "sndrender/player.h"

namespace sndgame {

enum class action { list, extract, extract_all, put, remove, rebuild };

// What an extracted sound becomes.
enum class form {
    object,    // .aso: the bytes as the game holds them
    script,    // .ass: decompiled
    rendered,  // any kind sndrender makes, as the interpreter plays it
};

struct game_config {
    const char* game;    // the game's folder, pointing into argv
    action what;
    int sound;           // 0..255; -1 for every sound (extract_all) and for list
    const char* input;   // put: an object, or a script ending in .ass
    const char* output;  // extract: a file, its ending its kind, or "-"; extract_all: a folder, or a page (.html)
    bool script;         // put: the input is a script
    form made = form::object;  // extract: by the output's ending; extract_all: by -k
    sndrender::output_kind kind = sndrender::output_kind::wav;  // where made is rendered
    bool page = false;   // extract_all: one page of every sound
    bool to_stdout = false;  // extract: -o - (or -o -.wav), a WAV on standard output
    std::optional<sndrender::player> shaping;  // -a; none for the game's own interpreter
    int rate = sndrender::default_rate;        // Hz, for the kind
    unsigned channels = 0xF;                   // -c
    bool verbose = false;
};

// Rows by position: game, list, extract, put, delete, rebuild, input,
// output, kind, as, rate, channels, help, verbose, positional.
inline constexpr int option_count = 15;
using option_table = std::array<param_desc, option_count>;

option_table options_new();

// The run's configuration when the game and one action with what it needs
// are given and help is not asked for; otherwise prints what is missing
// (unless help was asked for) and the usage text and returns nothing, for
// the run to end with status 0.  More than one action, a sound number
// outside 0 to 255, a file of the wrong ending (for -x all, any file kind
// the tools write but .html, and standard output; for -x N, standard
// output but as a WAV), and a value of -k, -a, -r or -c that sndrender
// would refuse print "param_check(): ..." with the values that would do
// and throw run_error.
std::optional<game_config> param_check(int pa_len, const param_desc* pa);

}  // namespace sndgame
