#include "sound/object_write.h"

#include <algorithm>
#include <cassert>

#include "lib/bytes.h"
#include "lib/error.h"

namespace sound {

void note_put(std::uint8_t* out, const note& n, int k)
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

object_writer::object_writer(std::size_t records)
{
    image_.bytes.reserve(header_bytes + note_bytes * records + end_mark_bytes * channel_count);
    image_.bytes.resize(header_bytes);
}

void object_writer::end_mark_put()
{
    std::size_t at = image_.bytes.size();
    image_.bytes.resize(at + end_mark_bytes);
    u16_write(image_.bytes.data() + at, end_mark);
}

std::uint8_t* object_writer::grow()
{
    assert(channel_ > 0);
    std::size_t at = image_.bytes.size();
    image_.bytes.resize(at + note_bytes);
    return image_.bytes.data() + at;
}

void object_writer::channel_begin()
{
    assert(channel_ < channel_count);
    if (channel_ > 0)
        end_mark_put();
    image_.channel_start[static_cast<std::size_t>(channel_)] = static_cast<std::uint32_t>(image_.bytes.size());
    channel_++;
}

void object_writer::put(const note_image& stored)
{
    std::copy(stored.begin(), stored.end(), grow());
}

std::int64_t object_writer::put_split(note n, std::int64_t ticks)
{
    std::int64_t records = records_of(ticks);
    for (; ticks > 0; ticks -= max_duration) {
        n.duration = static_cast<std::uint16_t>(std::min<std::int64_t>(ticks, max_duration));
        put(n);
    }
    return records;
}

object_image object_writer::finish()
{
    while (channel_ < channel_count)
        channel_begin();
    end_mark_put();
    for (int k = 1; k <= channel_count; k++)
        u16_write(image_.bytes.data() + offset_bytes * (k - 1), image_.channel_start[static_cast<std::size_t>(k - 1)]);
    return std::move(image_);
}

std::vector<std::uint8_t> object_checked(object_image image)
{
    // A header word holds 16 bits: no channel may start past byte 65535.
    for (int k = 1; k <= channel_count; k++)
        if (image.channel_start[static_cast<std::size_t>(k - 1)] > max_offset)
            fail("%s(): sound too long: channel %d would start past byte 65535\n", "main", k);
    return std::move(image.bytes);
}

}  // namespace sound
