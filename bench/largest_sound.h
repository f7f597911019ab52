// The largest legal sound, as a script written by hand might be.
#pragma once

#include <string>

// Three tone channels and the noise channel of largest_notes_per_channel
// notes each: 13,000 notes, an object of 65,016 bytes whose last channel
// starts just inside the 16-bit offsets.  Pitches in hertz and in
// frequency counts, types carried over, comments between; 1 to 30 ticks a
// note.  The same text for the same seed.
inline constexpr int largest_notes_per_channel = 3250;
inline constexpr int largest_notes = 4 * largest_notes_per_channel;

std::string largest_sound_script(unsigned seed = 1983);
