// General MIDI drums laid on the noise channel for arrange(): each a fall
// of its row of format/drum_format.h, thinned where a sound must fit.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "sndimport/convert.h"
#include "sndimport/notes.h"

namespace sndimport {

// A channel's parts, and the bytes they take.
struct laid {
    std::vector<placed_note> parts;
    std::int64_t bytes;
};

// How far the drums are thinned to make a sound fit: each level does what
// the one before did and more.
enum class thinning { none, short_falls, repeats_short, repeats_halved };
inline constexpr int thinning_levels = 4;

// The order drums are laid in: by start, at one tick the earlier row
// last, on top.
bool drums_in_turn(const placed_note& a, const placed_note& b);

// The drums (in drums_in_turn order) shaped and laid on the noise channel:
// each drum its row's fall from its start, its own attenuation added at
// each step; the newest sounds, an older one going on under it until its
// own fall ends.  Thinned as far as thin: the falls halved (in steps,
// rounded up); then a drum struck again within 20 ticks of the last of its
// row a single step; then every other one of a run of those left out.
// Each drum lost, shortened or hidden goes into lost with its kind:
// dropped_drum, cut_noise, drum_shortened, drum_skipped.
laid drums_place(const std::vector<placed_note>& drums, thinning thin,
                 std::vector<std::pair<change, placed_note>>& lost);

}  // namespace sndimport
