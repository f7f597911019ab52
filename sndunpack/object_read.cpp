/*
 * Decodes the bytes of a sound object into notes, channel by channel. object_read checks the
 * header's length, then channel_read follows each channel's own offset and steps note by note to
 * the end mark, with note_decode unpacking the register bytes. Since offsets alone locate the
 * channels, they may lie in any order, and bytes that no channel reaches are ignored.
 */
#include "sndunpack/object_read.h"

#include <optional>

#include "lib/bytes.h"
#include "lib/common.h"
#include "lib/error.h"

namespace sndunpack {
namespace {

// The bytes 0c 00 0f 8e 90 on a tone channel give duration 12, count 15 * 16 + 14 = 254 and
// attenuation 0.
object_note note_decode(const std::uint8_t* note, int k)
{
    object_note n{};
    n.duration = u16_read(note + sound::note_duration);
    n.attenuation = note[sound::note_volume] & sound::attenuation_mask;  // 1 cc 1 aaaa
    std::uint8_t latch = note[sound::note_latch];
    if (k == sound::noise_channel) {
        // noise latch: 1110 0 w ss
        n.value = latch & sound::noise_setting_mask;
        n.white = (latch & sound::noise_white) != 0;
    } else {
        // 00hh hhhh, then latch 1 cc 0 llll: count = hhhhhh llll
        n.value = static_cast<std::uint16_t>((note[sound::note_high] & sound::high_mask) << sound::low_bits |
                                             (latch & sound::data_mask));
    }
    return n;
}

object_channel channel_read(std::span<const std::uint8_t> data, int k)
{
    object_channel channel{};
    channel.offset = u16_read(&data[static_cast<std::size_t>(sound::offset_bytes * (k - 1))]);
    std::size_t at = channel.offset;
    if (at + sound::duration_bytes > data.size())
        fail("%s(): channel %d starts past the end of the input\n", "main", k);
    for (;;) {
        if (at + sound::duration_bytes > data.size())
            fail("%s(): channel %d has no end mark\n", "main", k);
        // The mark is tested before the room for a whole note, since it may be the object's final
        // two bytes.
        if (u16_read(&data[at]) == sound::end_mark)
            return channel;
        if (at + sound::note_bytes > data.size())
            fail("%s(): channel %d has no end mark\n", "main", k);
        channel.notes.push_back(note_decode(&data[at], k));
        at += sound::note_bytes;
    }
}

}  // namespace

std::int64_t channel_ticks(const object_channel& channel)
{
    std::int64_t ticks = 0;
    for (const object_note& note : channel.notes)
        ticks += note.duration;
    return ticks;
}

sound_object object_read(std::span<const std::uint8_t> data)
{
    // channel_read reads the offset words unchecked, so the whole header must be there first.
    if (data.size() < sound::header_bytes)
        fail("%s(): input is too short for a sound object\n", "main");
    sound_object object;
    for (int k = 1; k <= sound::channel_count; k++)
        object[k - 1] = channel_read(data, k);
    return object;
}

std::vector<std::uint8_t> object_load(const char* path)
{
    std::optional<std::vector<std::uint8_t>> data = file_load(path);
    if (!data)
        fail("%s(): unable to open input\n", "main");
    // Moved out, as returning *data would copy the vector.
    return std::move(*data);
}

}  // namespace sndunpack
