// The compiler's in-memory script: a list of channels, each with a list
// of notes, in script order.
#pragma once

#include <cstdint>
#include <memory>

#include "lib/list.h"

inline constexpr char channel_tone = 't';
inline constexpr char channel_noise = 'n';

struct channel_record {
    char kind;    // channel_tone or channel_noise
    int number;   // 1..4 once numbered by object_write; -1 before, or when dropped
    list* notes;  // of note_record; nullptr until the channel's first note
};

struct note_record {
    char type;                // 'a' for every tone note (f included), 'w' or 'p' for noise
    int duration;             // ticks of 1/60 s
    int value;                // frequency count (tone) or noise setting (noise)
    std::uint8_t attenuation; // low 8 bits of the rounded field; 0 loudest, 15 silent
};

void song_free(list* song);

struct song_deleter {
    void operator()(list* song) const { song_free(song); }
};

// A list of channel_record, or nullptr for a script without channel lines.
using song_ptr = std::unique_ptr<list, song_deleter>;
