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

// A tracker's 60-minute VGM log of as many changes, largest_notes_per_channel
// a channel spread over its 216,000 ticks, each a new state (so that its
// import is the largest sound again, in notes), between them every kind
// of wait (1/60 and 1/50 s, 0x61, short waits, a DAC's waits) and another
// chip's writes each tick, a PCM data block first.  The same bytes for
// the same seed.
std::string largest_sound_vgm(unsigned seed = 1983);
