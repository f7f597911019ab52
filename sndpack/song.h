// The compiler's in-memory script: a list of channels, each with a list
// of notes, in script order.
#pragma once

#include <memory>

#include "lib/list.h"
#include "sound/note.h"

inline constexpr char channel_tone = 't';
inline constexpr char channel_noise = 'n';

struct channel_record {
    char kind;    // channel_tone or channel_noise
    int number;   // 1..4 once numbered by object_write; -1 before, or when dropped
    list* notes;  // of sound::note (noise: white for type w); nullptr until the channel's first note
};

void song_free(list* song);

struct song_deleter {
    void operator()(list* song) const { song_free(song); }
};

// A list of channel_record, or nullptr for a script without channel lines.
using song_ptr = std::unique_ptr<list, song_deleter>;
