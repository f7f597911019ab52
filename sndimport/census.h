// What a file offers the import's choices before any is made: the MIDI
// channels that have notes, and how many each.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sndimport/notes.h"

namespace sndimport {

struct channel_census {
    bool midi = false;                       // a MIDI file; else a VGM file, which has no channels to choose
    std::array<int, midi_channels> notes{};  // MIDI channel c's notes at [c - 1]
};

// The census of the file told by its content, as import_bytes tells it.
// A MIDI file's notes are counted as the import reads them with no option
// given: a note that starts and ends on the same tick is dropped, but on
// the drums' channel (default_noise_channel), where it lasts a tick.
// What import_bytes refuses of the file itself it refuses alike, with its
// messages (a VGM file is imported to find them); what placing the notes
// refuses is left to the import, whose options change it.
channel_census census_of(std::vector<std::uint8_t> bytes);

}  // namespace sndimport
