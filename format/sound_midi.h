// How a sound is written as a Standard MIDI File, and read back from one.
#pragma once

#include <array>
#include <cstdint>

#include "format/midi_format.h"
#include "format/sound_format.h"

namespace midi {

// 480 ticks a quarter at 500000 microseconds a quarter: a sound tick of
// 1/60 s is exactly 16 MIDI ticks.
inline constexpr std::uint16_t sound_division = 480;   // ticks a quarter
inline constexpr std::uint32_t sound_tempo = default_tempo;
inline constexpr int ticks_per_sound_tick = 16;
static_assert(sound_division * 1000000ull % sound_tempo == 0 &&
              sound_division * 1000000ull / sound_tempo == ticks_per_sound_tick * sound::ticks_per_second);

inline constexpr std::uint8_t tone_program = 80;  // square lead, counted from 0
inline constexpr int tone_bend_range = 2;         // semitones, set by RPN 0

// The noise channel's settings as General MIDI drum keys, and back.
inline constexpr std::array<std::uint8_t, 4> white_noise_keys = {42, 38, 36, 39};     // hi-hat, snare, bass drum, clap
inline constexpr std::array<std::uint8_t, 4> periodic_noise_keys = {41, 43, 45, 47};  // the toms

}  // namespace midi
