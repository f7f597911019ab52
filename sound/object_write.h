// The one writer of a sound object's layout: the header's offsets, each
// channel's notes and end mark, notes past 65,534 ticks split, and the
// check that every channel starts within the header's 16-bit reach.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/sound_format.h"
#include "lib/bytes.h"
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
inline void note_put(std::uint8_t* out, const note& n, int k)
{
    u16_write(out + note_duration, n.duration);
    unsigned value = n.value;
    if (k == noise_channel) {
        // noise latch: 1110 0 w ss
        out[note_high] = 0;
        out[note_latch] = static_cast<std::uint8_t>((value & noise_setting_mask) | frequency_command(k) |
                                                    (n.white ? noise_white : 0));
    } else {
        // second byte: 00hh hhhh (count bits 4-9); latch byte: 1 cc 0 llll (bits 0-3)
        out[note_high] = static_cast<std::uint8_t>((value >> low_bits) & high_mask);
        out[note_latch] = static_cast<std::uint8_t>((value & data_mask) | frequency_command(k));
    }
    // latch byte: 1 cc 1 aaaa
    out[note_volume] = static_cast<std::uint8_t>((n.attenuation & attenuation_mask) | attenuation_command(k));
}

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
    void put(const note& n) { note_put(grow(note_bytes), n, channel_); }

    // count notes of the channel, each the one get() returns in turn: one
    // look at the room for them all.
    template <typename Get>
    void put_each(std::size_t count, Get get)
    {
        std::uint8_t* out = grow(note_bytes * count);
        for (const int k = channel_; count > 0; count--, out += note_bytes)
            note_put(out, get(), k);
    }

    // The stored bytes of one note of the channel, as they are.
    void put(const note_image& stored);

    // n lasting ticks, as records_of(ticks) notes of max_duration ticks and
    // the rest; returns how many.
    std::int64_t put_split(note n, std::int64_t ticks)
    {
        std::int64_t records = records_of(ticks);
        for (; ticks > max_duration; ticks -= max_duration) {
            n.duration = max_duration;
            put(n);
        }
        if (ticks > 0) {
            n.duration = static_cast<std::uint16_t>(ticks);
            put(n);
        }
        return records;
    }

    // The image: the channels not begun empty, each an end mark, and the
    // header's offsets (their low 16 bits).  Once, last.
    object_image finish();

private:
    // Where bytes more of the channel's notes go: image_.bytes is kept
    // larger than what is written, up to size_.
    std::uint8_t* grow(std::size_t bytes)
    {
        assert(channel_ > 0);
        if (image_.bytes.size() - size_ < bytes)
            room(bytes);
        std::uint8_t* at = image_.bytes.data() + size_;
        size_ += bytes;
        return at;
    }
    void room(std::size_t bytes);
    void end_mark_put();

    object_image image_;
    std::size_t size_ = header_bytes;  // bytes written, header included
    int channel_ = 0;                  // 1..4 once begun
};

// The image's bytes once every channel starts within the header's 16-bit
// reach; otherwise prints "main(): sound too long: channel N would start
// past byte 65535" and throws run_error.
std::vector<std::uint8_t> object_checked(object_image image);

}  // namespace sound
