// Packing a song into a sound object.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "format/sound_format.h"
#include "lib/list.h"
#include "sndpack/song.h"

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

// Writes note as channel k's (1..4) five bytes at out: the duration, then
// the frequency (or noise) and attenuation register bytes.
void note_put(std::uint8_t* out, const note_record& note, int k);

// The image's bytes once every channel starts within the header's 16-bit
// reach; otherwise prints "main(): sound too long: channel N would start
// past byte 65535" and throws run_error.
std::vector<std::uint8_t> object_checked(object_image image);

}  // namespace sndpack
