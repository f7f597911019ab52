// The renderer's command line.
#pragma once

#include <array>
#include <optional>

#include "lib/param.h"
#include "sndrender/outputs.h"
#include "sndrender/player.h"

namespace sndrender {


struct render_config {
    const char* input;   // object path, or a script when it ends in .ass; points into argv
    const char* output;  // points into argv; "-" for standard output
    output_kind kind;    // from the output's ending (a WAV for standard output)
    bool to_stdout;      // -o -
    bool script;         // the input is a script, compiled in memory
    int rate;            // Hz, of the audio file or the page's sound: one its kind takes
    unsigned channels;   // bit k-1 set: channel k sounds
    bool verbose;
    player shaping;      // -a: as an interpreter plays it; as written by default
};


// Rows by position: input, output, rate, channels, as, help, verbose,
// positional.
inline constexpr int option_count = 8;
using option_table = std::array<param_desc, option_count>;

option_table options_new();

// The run's configuration when input and output are given and help is not
// asked for; otherwise prints what is missing (unless help was asked for)
// and the usage text and returns nothing, for the run to end with status 0.
// An output that ends in none of .vgm, .wav, .flac, .ogg, .opus, .mp3,
// .mid, .svg and .html (in any case), "-" with an ending other than .wav,
// a rate or a channel list out of range (or a rate the kind does not
// take), an unknown interpreter, or an interpreter with .mid or .svg print
// "param_check(): ..." (for a value, "-r 7999: ..." with the values that
// would do) and throw run_error.
std::optional<render_config> param_check(int pa_len, const param_desc* pa);

}  // namespace sndrender
