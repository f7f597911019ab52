/*
 * Decodes a sound object, handing back the first misfit as text so that the caller chooses how to
 * report it. object_decode takes the channels in header order, and channel_read follows each one's
 * offset until its end mark or until data runs out. object_read wraps that for callers that want
 * an exception, and object_load supplies the bytes from a file.
 */
#include "sound/object_read.h"

#include <cerrno>
#include <optional>
#include <string>

#include "lib/bytes.h"
#include "lib/common.h"
#include "lib/error.h"

namespace sound {
namespace {

// note_read's work, inlined in the reading of a channel.
inline note note_decode(const std::uint8_t* in, int k)
{
    note n{};
    n.duration = u16_read(in + note_duration);
    n.attenuation = in[note_volume] & attenuation_mask;  // 1 cc 1 aaaa
    std::uint8_t latch = in[note_latch];
    if (k == noise_channel) {
        // noise latch: 1110 0 w ss
        n.value = latch & noise_setting_mask;
        // A latch of e7 is 1110 0111: setting 3, with the w bit set for white noise.
        n.white = (latch & noise_white) != 0;
    } else {
        // 00hh hhhh, then latch 1 cc 0 llll: count = hhhhhh llll
        n.value = static_cast<std::uint16_t>((in[note_high] & high_mask) << low_bits |
                                             (latch & data_mask));
    }
    return n;
}

// Channel k from its header offset to its end mark; fault set (and the
// channel left short) when it does not fit the data.
object_channel channel_read(std::span<const std::uint8_t> data, int k, std::string& fault)
{
    object_channel channel{};
    channel.offset = u16_read(&data[static_cast<std::size_t>(sound::offset_bytes * (k - 1))]);
    std::size_t at = channel.offset;
    if (at + sound::duration_bytes > data.size()) {
        fault = "channel " + std::to_string(k) + " starts past the end of the input";
        return channel;
    }
    for (;;) {
        if (at + sound::duration_bytes > data.size())
            break;
        if (u16_read(&data[at]) == sound::end_mark)
            return channel;
        if (at + sound::note_bytes > data.size())
            break;
        channel.notes.push_back(note_decode(&data[at], k));
        at += sound::note_bytes;
    }
    // Both breaks lead here: the data ran out where a mark or a whole note was due. The notes read
    // so far stay in the channel.
    fault = "channel " + std::to_string(k) + " has no end mark";
    return channel;
}

}  // namespace

note note_read(const std::uint8_t* in, int k) { return note_decode(in, k); }

std::int64_t channel_ticks(const object_channel& channel)
{
    // A signed 32-bit sum would not do: 32,770 notes of 65,534 ticks already pass 2,147,483,647.
    std::int64_t ticks = 0;
    for (const note& n : channel.notes)
        ticks += n.duration;
    return ticks;
}

sound_object object_decode(std::span<const std::uint8_t> data, std::string& fault)
{
    sound_object object;
    // Cleared first because the loop below runs only while fault is empty: text left from an
    // earlier call would skip every channel.
    fault.clear();
    if (data.size() < sound::header_bytes) {
        fault = "input is too short for a sound object";
        return object;
    }
    for (int k = 1; k <= sound::channel_count && fault.empty(); k++)
        object[k - 1] = channel_read(data, k, fault);
    return object;
}

sound_object object_read(std::span<const std::uint8_t> data)
{
    std::string fault;
    sound_object object = object_decode(data, fault);
    if (!fault.empty())
        fail("%s(): %s\n", "main", fault.c_str());
    return object;
}

std::vector<std::uint8_t> object_load(const char* path)
{
    std::optional<std::vector<std::uint8_t>> data = file_load(path);
    // errno is handed on at once, before another call can change it.
    if (!data)
        open_fail("input", path, errno);
    return std::move(*data);
}

}  // namespace sound
