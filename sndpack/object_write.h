// Packing a song into a sound object.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "format/sound_format.h"
#include "lib/list.h"

namespace sndpack {

struct object_image {
    std::vector<std::uint8_t> bytes;
    // bytes: where each channel starts, before the header cuts it to 16 bits;
    // an image with any entry above sound::max_offset must not be written.
    std::array<std::uint32_t, sound::channel_count> channel_start;
};

// Numbers the song's channels (the first three tone channels 1..3 in script
// order, every noise channel 4; later tone channels -1) and packs the
// object: header, then channels 1 to 4 back to back, each its notes and
// the end mark.  song may be nullptr (no channels).  Throws only on
// running out of memory.
object_image object_write(list* song);

}  // namespace sndpack
