// A MIDI or VGM file's bytes to a sound, for the tools that import.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lib/midi_file.h"
#include "sndimport/options.h"

namespace sndimport {

struct imported {
    std::vector<std::uint8_t> object;   // as sndpack packs the same notes
    std::vector<std::string> verbose;   // what -v tells, in order, without "main(): "
    std::vector<std::string> notices;   // what was dropped, cut, ignored or scaled, in order
    std::string comments;               // the script's first comments, a blank line after them
};

// Converts the file told by its content: "MThd" a MIDI file, "Vgm " a VGM
// file, gzip data a compressed VGM file.  A MIDI file is arranged where
// config.arrange says so (config.step the arpeggio's), as sndimport -A -s
// makes it.  Prints the first fault ("main(): not a MIDI or VGM file",
// "invalid MIDI file: ...", "invalid VGM file: ...", "VGM data expands
// past 64 MiB", -m, -n or -A with a VGM file, the converters' size
// checks) and throws run_error.
imported import_bytes(std::vector<std::uint8_t> bytes, const import_config& config);

// Whether import_bytes takes the bytes for a MIDI file's: they start "MThd".
bool is_midi(std::span<const std::uint8_t> bytes);

// A MIDI file's layout (midi::layout_read), format 2 refused as
// import_bytes refuses it.
midi::file_layout midi_layout_read(std::span<const std::uint8_t> bytes);

}  // namespace sndimport
