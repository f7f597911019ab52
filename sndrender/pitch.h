// What the renderer's pictures and MIDI export make of a decoded note.
#pragma once

#include <cmath>

#include "format/midi_format.h"
#include "format/sound_format.h"
#include "sndunpack/object_read.h"

namespace sndrender {

// Heard at all: attenuation below 15 and a length.
inline bool audible(const sndunpack::object_note& note)
{
    return note.attenuation < sound::silent && note.duration > 0;
}

// The tone of a frequency count in hertz; the chip plays a count of 0 as 1024.
inline double hertz_of(unsigned count)
{
    return sound::frequency_constant / (count == 0 ? sound::count_mask + 1 : count);
}

// The MIDI key of a frequency, fractional: 69 at 440 Hz, 12 a doubling.
inline double key_of(double hertz) { return midi::a4_key + 12 * std::log2(hertz / midi::a4_hertz); }

}  // namespace sndrender
