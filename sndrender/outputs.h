// The kinds of output the renderer makes, told by their endings, and the
// values of the options that go with them.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "sndrender/player.h"

namespace sndrender {

enum class output_kind { vgm, wav, flac, ogg, opus, mp3, mid, svg, html };

// The kind a name ends in (".wav", any case), or none.
std::optional<output_kind> output_kind_of(const char* name);
// ".wav" for output_kind::wav.
const char* ending_of(output_kind kind);
// What a file of the kind is, for a sentence: "a WAV", "an Ogg Vorbis file".
const char* kind_words(output_kind kind);
// Every ending in words, in the order of output_kind: ".vgm, .wav, ... or
// .html", or "vgm, wav, ... or html" without points.
std::string endings_text(bool points = true);

// Whether the kind is heard (shaped by an interpreter): all but .mid and .svg.
constexpr bool heard(output_kind kind) { return kind != output_kind::mid && kind != output_kind::svg; }

inline constexpr int default_rate = 44100;  // Hz
inline constexpr int min_rate = 8000;       // Hz
inline constexpr int max_rate = 192000;     // Hz
// Ogg Opus (and the page, which embeds it) and MP3 take only these.
inline constexpr int opus_rates[] = {8000, 12000, 16000, 24000, 48000};  // Hz
inline constexpr int opus_default_rate = 48000;                           // Hz
inline constexpr int mp3_rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};  // Hz, MPEG 1, 2 and 2.5

// The only rates the kind takes (opus_rates, mp3_rates), or none where it
// takes every rate from min_rate to max_rate.
std::span<const int> rates_listed(output_kind kind);
// The rates the kind takes in words: "8000 to 192000", "8000, 12000,
// 16000, 24000 or 48000".
std::string rates_text(output_kind kind);

// The rate of an output of kind: text (from -r, or nullptr for the kind's
// default) checked against what the kind takes.  Prints "param_check(): -r
// 7999: .wav takes 8000 to 192000" (the rates_text of the kind) and throws
// run_error for any other text.
int rate_of(output_kind kind, const char* text);

// -a's interpreter for an output of kind (none: not known yet).  Prints
// "param_check(): -a 4.0: interpreters are ..." with examples for a text
// player_of does not take, or "param_check(): option -a applies to sound
// outputs, not to .mid or .svg", and throws run_error.  "scummvm" (any
// case) is ScummVM's (scummvm_player), refused as "param_check(): option
// -a scummvm applies to audio outputs and pages, not to .vgm, .mid or
// .svg" for those kinds.
player player_option(const char* text, std::optional<output_kind> kind);

// -c's digits 1 to 4 as a mask, bit k-1 for channel k; prints
// "param_check(): -c 5: channels are digits 1 to 4, ..." and throws
// run_error for others.
unsigned channels_of(const char* text);

}  // namespace sndrender
