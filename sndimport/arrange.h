// Arranging the notes of a MIDI file for the chip's three tone voices and
// its noise, as music for this chip is written: the tune held on one
// voice, the bass on another, the chords broken into a fast arpeggio on
// the third, drums as short noise notes that fall away.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sndimport/counts.h"
#include "sndimport/notes.h"

namespace sndimport {

// What each channel plays: parts of the MIDI notes, in order of time and
// none overlapping, each keeping its note's pitch, attenuation, MIDI
// channel and order (noise parts: the attenuation of their step of the
// fall, and as key the General MIDI key of their noise setting, as
// format/sound_midi.h pairs them); or, where the sound cannot fit, its
// size and what would make it fit.
struct arrangement {
    std::array<std::vector<placed_note>, sound::channel_count> channels;
    bool fits = false;
    std::int64_t bytes = 0;  // the object's; refused, with its drums thinned as far as they go
    // Refused: whether there were drums, whether the sound without them
    // fits, and the step that fits ("-s 2 halves the arpeggio's notes", "-s
    // 3 makes it 60,123 bytes"), or "even -s 8 leaves 70,123 bytes", or ""
    // where no chord was broken.
    bool drums = false, tones_fit = false;
    std::string remedy;
};

// At each tick, of the tone notes sounding (pitch, then the older, orders
// them; a pitch is the same as another where their counts are):
// tone 1 plays the highest, the top line; tone 3 the lowest of another
// pitch, the bass; tone 2 the pitches between, each once however many
// notes sound it: one alone is held, several take turns.  A turn lasts
// step ticks and goes to the note between not yet heard that ends first
// (a note starting among them takes one at once); once every one has been
// heard, turns of 4 x step go upward, wrapping to the lowest.  A note
// moved off its voice comes back on the voice its place then takes; a
// voice going on at one count and attenuation, from a note or from
// another that began before, plays one note.  Drums (keys of
// format/drum_format.h) become their row's fall from their start; the
// newest drum sounds, an older one going on under it until its own fall
// ends; of drums struck at one tick the earlier row's first.  Where the
// sound passes 65,535 bytes the drums are thinned as little as makes it
// fit: shorter falls, then a drum struck again within 20 ticks one step,
// then every other one of those left out (each counted: drum_shortened,
// drum_skipped); where even that does not fit, nothing is counted and the
// arrangement says so.  With size_only, only the size is worked out (past
// 65,535 bytes, no more than that it is), and nothing placed or counted.
// Counts (log) drums never heard (dropped_drum) or whose last step another
// hides (cut_noise), and tone notes whose pitch is never heard while they
// sound (arpeggio_missed).  counts gives each note's count.
arrangement arrange(std::vector<placed_note> tones, std::vector<placed_note> drums, int step, bool size_only,
                    count_cache& counts, change_log& log);

}  // namespace sndimport
