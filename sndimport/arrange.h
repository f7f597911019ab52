// Arranging the notes of a MIDI file for the chip's three tone voices and
// its noise, as music for this chip is written: the tune held on one
// voice, the bass on another, the chords broken into a fast arpeggio on
// the third, drums as short noise notes that fall away.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sndimport/notes.h"

namespace sndimport {

// What each channel plays: parts of the MIDI notes, in order of time and
// none overlapping, each keeping its note's pitch, attenuation, MIDI
// channel and order (noise parts: the attenuation of their step of the
// fall, and as key the General MIDI key of their noise setting, as
// format/sound_midi.h pairs them).
struct arrangement {
    std::array<std::vector<placed_note>, sound::channel_count> channels;
};

// At each tick, of the tone notes sounding (pitch, then the older, orders
// them): tone 1 plays the highest, the top line; tone 3 the lowest, the
// bass, where more than one sounds; tone 2 every other note: one alone is
// held, several are broken into an arpeggio, a note every step ticks,
// upward through the notes sounding, wrapping to the lowest.  Where notes
// start among those others, the arpeggio starts again with the lowest of
// them, so that each is heard at its start; where they change otherwise,
// it goes on from the note it played, or the next above it once that has
// stopped.  A note moved off its voice by another comes back on the voice
// its place then takes.  Drums (keys of format/drum_format.h) become
// their row's fall from their start; the newest drum sounds, an older one
// going on under it until its own fall ends; of drums struck at one tick
// the earlier row's first.
// Counts (log) drums never heard (dropped_drum) or whose last step another
// hides (cut_noise), and tone notes that end before their turn in an
// arpeggio (arpeggio_missed).  A sound past 65,535 bytes prints "main():
// the arranged sound is N bytes, past 65,535: -s 2 halves the arpeggio's
// notes" (or the step that makes it fit, or what else to change) and
// throws run_error; nothing is counted then.
arrangement arrange(std::vector<placed_note> tones, std::vector<placed_note> drums, int step, change_log& log);

}  // namespace sndimport
