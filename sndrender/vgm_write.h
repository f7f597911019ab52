// A decoded sound object as a VGM register log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/vgm_format.h"
#include "sndrender/player.h"
#include "sound/object_read.h"

namespace sndrender {

// How a frequency count of 0 is written: as it is (the PCjr chip, and the
// VGM flag, sound it as 0x400), or as 1023 for players that would sound it
// as silence.
enum class zero_count { as_stored, as_1023 };

// Where the log's ticks fall in its samples: tick t at t x samples /
// ticks, rounded to nearest.  A file counts 735 samples a tick (44,100 a
// second); the log the audio outputs play has the grid of played_grid
// (wav_render.h).  ticks is at most 2^40, which keeps every tick a header
// can count (2^32 / 735) exact in 64 bits.
struct tick_grid {
    std::int64_t samples = vgm::samples_per_tick;
    std::int64_t ticks = 1;

    std::int64_t sample_of(std::int64_t tick) const;
};

struct vgm_options {
    unsigned channels = 0xF;  // bit k-1 set: channel k sounds
    zero_count zero = zero_count::as_stored;
    std::string track_name;   // UTF-8, for the GD3 tag
    player shaping;           // how each note's attenuation is played, tick by tick
    tick_grid grid;           // the waits; the header counts 735 a tick whatever it is
    std::int64_t from = 0;         // ticks: where the log starts
    std::optional<std::int64_t> to;  // ticks: where it ends, at most the sound's end (there if none)
};

// Ticks until the last channel reaches its end mark.
std::int64_t sound_ticks(const sound::sound_object& object);

// The whole VGM file: header, the register writes tick by tick (all four
// channels silenced first, each selected channel's notes as they start,
// silence again at its end mark), waits, the end command and a GD3 tag.
// Of ticks [from, to) (the writes at tick to included), tick from as the
// log's tick 0: the chip's registers as it would hold them had it played
// the ticks before are written first (each channel's pitch or noise mode
// and its attenuation, shaped as at that tick), then what follows.
// Shaped by an interpreter, a note's attenuation is written again at each
// tick where it changes, a note of 0 ticks is not written, and a channel
// the interpreter does not play stays silent.
// Where the noise sounds and plays setting 3 anywhere while tone 3 does
// not sound, tone 3's frequency is still written at each of its notes
// (its attenuation left at 15), so that the noise plays as it does among
// the others.
// Prints "main(): sound too long to render" and throws run_error when
// the length (to - from) does not fit the header's 32-bit sample count.
std::vector<std::uint8_t> vgm_write(const sound::sound_object& object, const vgm_options& options);

}  // namespace sndrender
