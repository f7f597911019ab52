/*
 * Packs a song's channel and note lists into one sound object. Channels are first numbered in the
 * song itself and then looked up by number, so the numbers decide their order in the object. The
 * notes are gone through after they have been counted, because the writer is given the total when
 * it is made.
 */
#include "sndpack/object_write.h"

#include "sndpack/song.h"

namespace sndpack {
namespace {

// Tone slots: bit 7 is channel 1, bit 6 channel 2, bit 5 channel 3; a set
// bit is taken.  Bits 4-0 start taken, so only three slots exist.
constexpr std::uint8_t free_slots = 0x1F;

// The first free tone slot's channel number (taking it), or 0 when all
// three are taken.
int channel_alloc(std::uint8_t& slot_mask)
{
    // Goes down from bit 7 while number rises from 1: starting at 0x1F, the mask becomes 0x9F,
    // 0xDF and 0xFF as 1, 2 and 3 are handed out, and a fourth call finds no clear bit.
    for (int bit = 7, number = 1; bit >= 0; bit--, number++) {
        if ((slot_mask & (1u << bit)) == 0) {
            slot_mask = static_cast<std::uint8_t>(slot_mask | 1u << bit);
            return number;
        }
    }
    return 0;
}

channel_record* next_channel(channel_record* channel)
{
    return static_cast<channel_record*>(list_next(channel));
}

void number_channels(list* song)
{
    auto* first = static_cast<channel_record*>(list_first(song));
    for (channel_record* channel = first; channel != nullptr; channel = next_channel(channel))
        if (channel->kind == channel_noise)
            channel->number = sound::noise_channel;

    std::uint8_t slot_mask = free_slots;
    for (channel_record* channel = first; channel != nullptr; channel = next_channel(channel)) {
        // A number above 0 is kept and takes no slot. The -1 matches none of the numbers
        // object_write looks up, so such a channel is left out.
        if (channel->kind == channel_tone && channel->number <= 0) {
            int number = channel_alloc(slot_mask);
            channel->number = number > 0 ? number : -1;
        }
    }
}

// The first channel numbered k, or nullptr.
const channel_record* channel_numbered(list* song, int k)
{
    if (song == nullptr)
        return nullptr;
    // Channels can share a number, as noise channels do; the first in the list is packed and the
    // others are not.
    for (auto* channel = static_cast<channel_record*>(list_first(song)); channel != nullptr;
         channel = next_channel(channel))
        if (channel->number == k)
            return channel;
    return nullptr;
}

int note_count(const channel_record* channel)
{
    return channel != nullptr && channel->notes != nullptr ? list_count(channel->notes) : 0;
}

}  // namespace

sound::object_image object_write(list* song)
{
    if (song != nullptr)
        number_channels(song);

    std::array<const channel_record*, sound::channel_count> channels{};
    std::size_t records = 0;
    for (int k = 1; k <= sound::channel_count; k++) {
        channels[k - 1] = channel_numbered(song, k);
        records += static_cast<std::size_t>(note_count(channels[k - 1]));
    }
    sound::object_writer object(records);
    for (const channel_record* channel : channels) {
        // Begun even for a channel that is missing or has no notes, so the later ones keep their
        // place.
        object.channel_begin();
        if (channel != nullptr && channel->notes != nullptr) {
            auto* note = static_cast<const sound::note*>(list_first(channel->notes));
            object.put_each(static_cast<std::size_t>(list_count(channel->notes)), [&note] {
                const sound::note* at = note;
                note = static_cast<const sound::note*>(list_next(note));
                return *at;
            });
        }
    }
    return object.finish();
}

}  // namespace sndpack
