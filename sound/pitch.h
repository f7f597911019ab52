// The pitch math of the chip's tones: counts, hertz, MIDI keys (semitones)
// and cents, in one place.
#pragma once

#include <cmath>

#include "format/midi_format.h"
#include "format/sound_format.h"

namespace sound {

// The tone of a frequency count in hertz; the chip plays a count of 0 as 1024.
inline double hertz_of(unsigned count)
{
    return frequency_constant / (count == 0 ? count_mask + 1 : count);
}

// The MIDI key of a frequency, fractional: 69 at 440 Hz, 12 a doubling.
inline double key_of(double hertz) { return midi::a4_key + 12 * std::log2(hertz / midi::a4_hertz); }

// The frequency of a MIDI key, fractional: key_of's inverse.
inline double hertz_of_key(double key) { return midi::a4_hertz * std::exp2((key - midi::a4_key) / 12); }

// The nearest count to a frequency, unbounded (not held to 0..1023).
inline long count_near(double hertz) { return std::lround(frequency_constant / hertz); }

// The ratio of frequencies semitones apart (negative: lower).
inline double ratio_of_semitones(double semitones) { return std::exp2(semitones / 12.0); }

// The interval in cents from to up to from: 1200 a doubling, negative
// when from is the lower.
inline double cents_between(double from, double to) { return 1200 * std::log2(from / to); }

}  // namespace sound
