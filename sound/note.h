// The one note of every tool: what a channel of a sound object plays for a
// while, as the compiler packs it, the decompiler reads it, the importers
// make it and the studio edits it.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "format/sound_format.h"

namespace sound {

// Which channel the note is on says whether value is a tone's count or
// the noise's setting; white is false on a tone channel.  A trivial type
// (note{} for a zero note): a vector of them moves as one copy.
struct note {
    std::uint16_t duration;    // ticks of 1/60 s; 0..max_duration in an object
    std::uint16_t value;       // frequency count 0..1023 (tone), noise setting 0..3 (noise)
    std::uint8_t attenuation;  // 0 loudest .. 15 silent
    bool white;                // noise channel: white noise, else periodic

    friend bool operator==(const note&, const note&) = default;
};
static_assert(std::is_trivial_v<note> && sizeof(note) == 6);

// A note's five stored bytes: the duration, then the frequency (or noise)
// and attenuation register bytes.
using note_image = std::array<std::uint8_t, note_bytes>;

// Heard at all: attenuation below 15 and a length.
inline bool audible(const note& n) { return n.attenuation < silent && n.duration > 0; }

}  // namespace sound
