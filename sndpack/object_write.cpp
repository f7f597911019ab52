/*
 * Lays a song out as the bytes of a sound object. object_write settles which record plays on each
 * channel, works out the start offsets from the note counts, then sizes the buffer and fills it,
 * with note_put encoding one note at a time. The offset pass and the writing pass must agree on
 * the size of a note and of an end mark, because the first one sizes the buffer for the second.
 * object_checked is a separate last step that refuses offsets too large for the header and
 * otherwise gives up the bytes.
 */
#include "sndpack/object_write.h"

#include "lib/bytes.h"
#include "lib/error.h"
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
    // number climbs as bit falls, so bit 7 gives 1. From 0x1F the mask goes to 0x9F, 0xDF and 0xFF
    // while 1, 2 and 3 are handed out; a fourth call finds no clear bit.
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
    // Noise channels all get the same number and use no tone slot. Since channel_numbered stops at
    // the first match, only the first noise channel reaches the object.
    auto* first = static_cast<channel_record*>(list_first(song));
    for (channel_record* channel = first; channel != nullptr; channel = next_channel(channel))
        if (channel->kind == channel_noise)
            channel->number = sound::noise_channel;

    std::uint8_t slot_mask = free_slots;
    for (channel_record* channel = first; channel != nullptr; channel = next_channel(channel)) {
        // A number of 0 or less means not yet numbered; script_read starts each channel at -1.
        if (channel->kind == channel_tone && channel->number <= 0) {
            int number = channel_alloc(slot_mask);
            // A tone channel left at -1 matches no k from 1 to 4, so its notes are left out of the
            // object.
            channel->number = number > 0 ? number : -1;
        }
    }
}

// The first channel numbered k, or nullptr.
const channel_record* channel_numbered(list* song, int k)
{
    // With no song every channel comes back as nullptr, and the object is just the header and the
    // end marks.
    if (song == nullptr)
        return nullptr;
    for (auto* channel = static_cast<channel_record*>(list_first(song)); channel != nullptr;
         channel = next_channel(channel))
        if (channel->number == k)
            return channel;
    return nullptr;
}

int note_count(const channel_record* channel)
{
    // A channel has no list until its first note is read, so a null list counts as no notes.
    return channel != nullptr && channel->notes != nullptr ? list_count(channel->notes) : 0;
}

}  // namespace

object_image object_write(list* song)
{
    if (song != nullptr)
        number_channels(song);

    std::array<const channel_record*, sound::channel_count> channels{};
    object_image image{};
    std::uint32_t offset = sound::header_bytes;
    for (int k = 1; k <= sound::channel_count; k++) {
        channels[k - 1] = channel_numbered(song, k);
        // Kept in 32 bits so that object_checked can still see a start past 65535 after the header
        // word has been cut. Three notes of five bytes and a two-byte mark put the next channel 17
        // bytes on.
        image.channel_start[k - 1] = offset;
        offset += static_cast<std::uint32_t>(sound::note_bytes * note_count(channels[k - 1]) +
                                             sound::end_mark_bytes);
    }

    image.bytes.resize(offset);
    std::uint8_t* out = image.bytes.data();
    for (int k = 1; k <= sound::channel_count; k++)
        u16_write(out + sound::offset_bytes * (k - 1), image.channel_start[k - 1]);
    out += sound::header_bytes;

    for (int k = 1; k <= sound::channel_count; k++) {
        const channel_record* channel = channels[k - 1];
        if (channel != nullptr && channel->notes != nullptr) {
            for (auto* note = static_cast<const note_record*>(list_first(channel->notes)); note != nullptr;
                 note = static_cast<const note_record*>(list_next(note))) {
                note_put(out, *note, k);
                out += sound::note_bytes;
            }
        }
        // Written for a missing or empty channel too. It stands where the next note's duration
        // would be, which is why script_read refuses a duration whose low 16 bits equal it.
        u16_write(out, sound::end_mark);
        out += sound::end_mark_bytes;
    }
    return image;
}

void note_put(std::uint8_t* out, const note_record& note, int k)
{
    u16_write(out + sound::note_duration, static_cast<unsigned>(note.duration));
    // Made unsigned so that the masks and the shift take the low bits of a negative value as well:
    // -1 becomes count 1023.
    auto value = static_cast<unsigned>(note.value);
    if (k == sound::noise_channel) {
        // noise latch: 1110 0 w ss
        out[sound::note_high] = 0;
        out[sound::note_latch] = static_cast<std::uint8_t>(
            (value & sound::noise_setting_mask) | sound::frequency_command(k) |
            (note.type == 'w' ? sound::noise_white : 0));
    } else {
        // second byte: 00hh hhhh (count bits 4-9); latch byte: 1 cc 0 llll (bits 0-3)
        out[sound::note_high] = static_cast<std::uint8_t>((value >> sound::low_bits) & sound::high_mask);
        out[sound::note_latch] =
            static_cast<std::uint8_t>((value & sound::data_mask) | sound::frequency_command(k));
    }
    // latch byte: 1 cc 1 aaaa
    out[sound::note_volume] = static_cast<std::uint8_t>((note.attenuation & sound::attenuation_mask) |
                                                        sound::attenuation_command(k));
}

// Only the starts are limited, as they are all the header stores: channel 4 may begin at 65535 and
// run on beyond it.
std::vector<std::uint8_t> object_checked(object_image image)
{
    // A header word holds 16 bits: no channel may start past byte 65535.
    for (int k = 1; k <= sound::channel_count; k++)
        if (image.channel_start[k - 1] > sound::max_offset)
            fail("%s(): sound too long: channel %d would start past byte 65535\n", "main", k);
    // The move is spelled out because a member of a parameter would otherwise be copied on return.
    return std::move(image.bytes);
}

}  // namespace sndpack
