// A decoded sound object as a VGM register log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sndrender/player.h"
#include "sndunpack/object_read.h"

namespace sndrender {

// How a frequency count of 0 is written: as it is (the PCjr chip, and the
// VGM flag, sound it as 0x400), or as 1023 for players that would sound it
// as silence.
enum class zero_count { as_stored, as_1023 };

struct vgm_options {
    unsigned channels = 0xF;  // bit k-1 set: channel k sounds
    zero_count zero = zero_count::as_stored;
    std::string track_name;   // UTF-8, for the GD3 tag
    player shaping;           // how each note's attenuation is played, tick by tick
};

// Ticks until the last channel reaches its end mark.
std::int64_t sound_ticks(const sndunpack::sound_object& object);

// The whole VGM file: header, the register writes tick by tick (all four
// channels silenced first, each selected channel's notes as they start,
// silence again at its end mark), waits, the end command and a GD3 tag.
// Shaped by an interpreter, a note's attenuation is written again at each
// tick where it changes, a note of 0 ticks is not written, and a channel
// the interpreter does not play stays silent.
// Prints "main(): sound too long to render" and throws run_error when
// the length does not fit the header's 32-bit sample count.
std::vector<std::uint8_t> vgm_write(const sndunpack::sound_object& object, const vgm_options& options);

}  // namespace sndrender
