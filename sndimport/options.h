// The importer's command line.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "format/sound_format.h"
#include "lib/param.h"

namespace sndimport {

struct import_config {
    const char* input;   // MIDI or VGM file path, pointing into argv
    const char* output;  // .ass or .aso path, pointing into argv
    bool object;         // the output ends in .aso: the compiled object
    // MIDI channels 1..16 feeding each tone channel; used only when mapped.
    std::array<std::vector<int>, sound::tone_channel_count> map;
    bool mapped;
    int noise_channel;   // MIDI channel 1..16 feeding the noise channel, 0 for none
    bool noise_given;    // -n was given
    int transpose;       // semitones added to every tone note, -48..48
    bool verbose;
    // Arranged for three voices (arrange.h) instead of cut down to them:
    // the top line, the inner notes broken every step ticks, the bass.
    bool arrange = false;
    int step = 1;        // ticks, min_step..max_step
    bool size_only = false;  // arranged: the sound's size is all that is asked, nothing placed
};

inline constexpr int default_noise_channel = 10;  // MIDI channel: the drums of General MIDI
inline constexpr int min_step = 1;  // ticks an arpeggio's note lasts
inline constexpr int max_step = 8;

// Rows by position: input, output, map, noise, transpose, arrange, step,
// help, verbose, positional.
inline constexpr int option_count = 10;
using option_table = std::array<param_desc, option_count>;

option_table options_new();

// The values of the options that take them as typed, nullptr where not
// given, and whether -A was.
struct option_texts {
    const char* map = nullptr;        // -m
    const char* noise = nullptr;      // -n
    const char* transpose = nullptr;  // -t
    bool arrange = false;             // -A
    const char* step = nullptr;       // -s
};

// The configuration of the options given, for input and output (a name
// ending in .ass or .aso), verbose off.  Refuses what param_check refuses
// of them, with its messages.
import_config config_of(const char* input, const char* output, const option_texts& given);

// The run's configuration when input and output are given and help is not
// asked for; otherwise prints what is missing (unless help was asked for)
// and the usage text and returns nothing, for the run to end with status 0.
// An output ending in neither .ass nor .aso, a malformed map, a noise
// channel, a transposition or a step out of range, or a step without -A
// print "param_check(): ..." (for a value, "-t 49: ..." with the values
// that would do) and throw run_error.
std::optional<import_config> param_check(int pa_len, const param_desc* pa);

}  // namespace sndimport
