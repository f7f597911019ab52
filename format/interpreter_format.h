// How the game's interpreters play a sound object's attenuations: every
// 1/60 s tick they write each channel's volume again, shaped by the
// tick's place in its note.
#pragma once

#include <array>
#include <cstdint>

namespace interpreter {

// Every interpreter of the PCjr and Tandy 1000 plays a loud note two
// steps softer: an attenuation below loud_below gets loud_step added.
inline constexpr int loud_below = 8;
inline constexpr int loud_step = 2;

// From version 2.900 on, a tone note swells and fades: at tick i of the
// note (0 for its first) its attenuation is raised by fade[min(i, last)],
// then held to 0..15.  The noise channel does not fade.
inline constexpr int fade_from_version = 2900;  // version x 1000: 2.900
inline constexpr int fade_v3_from_version = 3000;

// Versions 2.900 to 2.999: 67 ticks.
inline constexpr std::array<std::int8_t, 67> fade_v2 = {
    -2, -3, -2, -1, 0,  0,  1,  1,  1,  1,  2,  2,  2,  2,  2,  2,  2,  2,  3,  3,  3,  3,  3,
    3,  3,  4,  4,  4,  4,  5,  5,  5,  5,  6,  6,  6,  6,  6,  7,  7,  7,  7,  8,  8,  8,  8,
    9,  9,  9,  9,  10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12, 12, 13,
};

// Version 3 and later: 77 ticks, the same shape held longer.
inline constexpr std::array<std::int8_t, 77> fade_v3 = {
    -2, -3, -2, -1, 0,  0,  0,  0,  0,  1,  1,  1,  1,  1,  1,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2, 3,
    3,  3,  3,  3,  3,  3,  3,  4,  4,  4,  4,  4,  5,  5,  5,  5,  5,  6,  6,  6,  6,  6,  7,  7,  7, 7,
    8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12, 12, 13,
};

static_assert(fade_v2.front() == fade_v3.front() && fade_v2.back() == fade_v3.back());

// The plain IBM PC plays tone channel 1 alone, through the speaker, which
// has no volume: full (attenuation 0) for any note not silent.
inline constexpr int speaker_channel = 1;

}  // namespace interpreter
