// From the register writes of a VGM file to the notes of a sound.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/sound_format.h"
#include "sndimport/options.h"

namespace sndimport {

struct vgm_conversion {
    std::vector<std::uint8_t> object;               // as sndpack packs the same notes
    std::array<int, sound::channel_count> notes{};  // each channel's notes heard
    std::vector<std::string> about;    // what the file is: "VGM 1.51, SN76489 at 3579545 Hz, ...", title, loop
    std::vector<std::string> notices;  // what was ignored, scaled or never sounds, in order
};

// Converts a VGM file's bytes (expanded already).  The chip's registers
// follow its writes; each channel's state at the end of each tick of
// 1/60 s (a write at sample s in tick round(s x 60 / 44100)) makes its
// notes, a new one wherever the state changes, silence (attenuation 15)
// one state whatever the rest, trailing silence left out but for the
// length of the file.  Counts are scaled for a chip on another clock and
// by config.transpose.  A file that breaks the format prints "main():
// invalid VGM file: ...", one without an SN76489 "main(): this VGM file
// has no SN76489 part", and a sound too long for an object the
// compiler's message; each throws run_error.
vgm_conversion vgm_convert(std::span<const std::uint8_t> bytes, const import_config& config);

}  // namespace sndimport
