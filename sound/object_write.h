// The one writer of a sound object's layout: the header's offsets, each
// channel's notes and end mark, notes past 65,534 ticks split, and the
// check that every channel starts within the header's 16-bit reach.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/sound_format.h"
#include "sound/note.h"

namespace sound {

struct object_image {
    std::vector<std::uint8_t> bytes;
    // bytes: where each channel starts, before the header cuts it to 16 bits;
    // an image with any entry above max_offset must not be written.
    std::array<std::uint32_t, channel_count> channel_start;
};

// Writes n as channel k's (1..4) five bytes at out: the duration, then the
// frequency (or noise) and attenuation register bytes.
void note_put(std::uint8_t* out, const note& n, int k);

// The notes or rests a length of ticks takes: one a max_duration ticks
// or part of it, none for no length.
constexpr std::int64_t records_of(std::int64_t ticks)
{
    return ticks > 0 ? (ticks + max_duration - 1) / max_duration : 0;
}

// Lays out an object channel by channel, 1 to 4 in turn and back to back,
// each its notes and its end mark.  Throws only on running out of memory.
class object_writer {
public:
    // Room for records notes in all, reserved at once (a hint).
    explicit object_writer(std::size_t records = 0);

    // Starts the next channel, closing the one before with its end mark;
    // at most channel_count times.
    void channel_begin();

    // One note of the channel, its duration up to max_duration.
    void put(const note& n) { note_put(grow(), n, channel_); }

    // The stored bytes of one note of the channel, as they are.
    void put(const note_image& stored);

    // n lasting ticks, as records_of(ticks) notes of max_duration ticks and
    // the rest; returns how many.
    std::int64_t put_split(note n, std::int64_t ticks);

    // The image: the channels not begun empty, each an end mark, and the
    // header's offsets (their low 16 bits).  Once, last.
    object_image finish();

private:
    std::uint8_t* grow();  // five bytes more at the end
    void end_mark_put();

    object_image image_;
    int channel_ = 0;  // 1..4 once begun
};

// The image's bytes once every channel starts within the header's 16-bit
// reach; otherwise prints "main(): sound too long: channel N would start
// past byte 65535" and throws run_error.
std::vector<std::uint8_t> object_checked(object_image image);

}  // namespace sound
