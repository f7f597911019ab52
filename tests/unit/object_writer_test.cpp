// The sound core's writer: a note's register bytes, the split of long
// notes, the layout of channels and the header's reach.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "lib/bytes.h"
#include "lib/error.h"
#include "sound/object_read.h"
#include "sound/object_write.h"

namespace {

TEST(ObjectWriter, PacksRegisterBytes)
{
    // The bytes are the duration, low byte first, then a count's upper six bits, its low four bits
    // under 0x80, and the attenuation under 0x90. The channel less one is added at bit 5: count
    // 0x2A5 on channel 3 gives 0x2A and 0x80 + 0x40 + 5 = 0xC5.
    struct note_case {
        int channel;
        sound::note note;
        sound::note_image bytes;
    };
    const std::vector<note_case> cases = {
        {1, {60, 1023, 15, false}, {0x3C, 0x00, 0x3F, 0x8F, 0x9F}},
        {1, {1, 1024, 0, false}, {0x01, 0x00, 0x00, 0x80, 0x90}},      // a count keeps 10 bits
        {1, {1, 0xFFFF, 0x1F, false}, {0x01, 0x00, 0x3F, 0x8F, 0x9F}},  // an attenuation 4
        {1, {0xFFFE, 0x2A5, 3, false}, {0xFE, 0xFF, 0x2A, 0x85, 0x93}},
        {3, {2, 0x2A5, 3, true}, {0x02, 0x00, 0x2A, 0xC5, 0xD3}},      // white means nothing on a tone
        {4, {1, 3, 0, true}, {0x01, 0x00, 0x00, 0xE7, 0xF0}},
        {4, {1, 3, 0, false}, {0x01, 0x00, 0x00, 0xE3, 0xF0}},
        {4, {2, 5, 17, false}, {0x02, 0x00, 0x00, 0xE1, 0xF1}},
    };
    for (const auto& c : cases) {
        sound::note_image bytes{};
        sound::note_put(bytes.data(), c.note, c.channel);
        EXPECT_EQ(bytes, c.bytes) << "channel " << c.channel << ", value " << c.note.value;
        // Reading back gives the same note only where packing dropped nothing. A count of 1024
        // packs as 0, setting 5 on the noise channel as 1, and white on a tone leaves no trace, so
        // such cases are checked one way only.
        if (c.note.value <= sound::count_mask && c.note.attenuation <= sound::silent &&
            (c.channel == sound::noise_channel ? c.note.value <= sound::noise_setting_mask : !c.note.white)) {
            EXPECT_EQ(sound::note_read(bytes.data(), c.channel), c.note) << "value " << c.note.value;
        }
    }
}

// The longest duration is 65534 because 65535 would be written 0xFF 0xFF, the same bytes that end
// a channel.
TEST(ObjectWriter, SplitsNotesPastTheLongestDuration)
{
    struct split_case {
        std::int64_t ticks;
        std::vector<std::uint16_t> durations;
    };
    const std::vector<split_case> cases = {
        {0, {}},
        {-3, {}},
        {1, {1}},
        {65534, {65534}},
        {65535, {65534, 1}},
        {2 * 65534 + 7, {65534, 65534, 7}},
    };
    for (const auto& c : cases) {
        sound::object_writer writer;
        writer.channel_begin();
        // The note's own duration of 0 plays no part; the ticks passed beside it are shared out,
        // with full records first and the rest last: 131075 ticks give 65534, 65534 and 7. No
        // ticks, or fewer than none, write no record.
        EXPECT_EQ(writer.put_split({0, 300, 4, false}, c.ticks), static_cast<std::int64_t>(c.durations.size()));
        // records_of has to agree with what put_split writes, so a change to the splitting rule
        // must be made to both.
        EXPECT_EQ(sound::records_of(c.ticks), static_cast<std::int64_t>(c.durations.size()));
        sound::sound_object object = sound::object_read(sound::object_checked(writer.finish()));
        std::vector<std::uint16_t> durations;
        for (const sound::note& n : object[0].notes) {
            durations.push_back(n.duration);
            EXPECT_EQ(n.value, 300);
            EXPECT_EQ(n.attenuation, 4);
        }
        EXPECT_EQ(durations, c.durations) << c.ticks << " ticks";
    }
}

TEST(ObjectWriter, LaysChannelsBackToBackAndClosesThoseNotBegun)
{
    // The first channel is begun and left empty, the second gets one note, and finish closes the
    // other two. The starts follow as 8, 8 + 2 = 10, 10 + 5 + 2 = 17 and 17 + 2 = 19.
    sound::object_writer writer(1);
    writer.channel_begin();
    writer.channel_begin();
    // Its third byte, 0x7F, is one a packed note can't have, since the largest count gives 0x3F
    // there. Unpacking and packing the record again would change it.
    writer.put(sound::note_image{0x03, 0x00, 0x7F, 0xAF, 0xB5});  // kept as it is
    sound::object_image image = writer.finish();
    EXPECT_EQ(image.channel_start, (std::array<std::uint32_t, 4>{8, 10, 17, 19}));
    EXPECT_EQ(image.bytes, (std::vector<std::uint8_t>{0x08, 0x00, 0x0A, 0x00, 0x11, 0x00, 0x13, 0x00, 0xFF, 0xFF,
                                                      0x03, 0x00, 0x7F, 0xAF, 0xB5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                      0xFF}));
}

TEST(ObjectWriter, RefusesAChannelStartingPastTheHeadersReach)
{
    for (int notes : {13105, 13106}) {  // channel 2 at 8 + 65525 + 2 = 65535 (channel 3 past it), then at 65540
        sound::object_writer writer;
        writer.channel_begin();
        for (int i = 0; i < notes; i++)
            writer.put(sound::note{1, 0, 0, false});
        // finish still returns an image when a start is out of reach, with the header entry cut to
        // 16 bits. Refusing it is left to object_checked.
        sound::object_image image = writer.finish();
        EXPECT_EQ(u16_read(&image.bytes[2]), image.channel_start[1] & 0xFFFF);
        // Stays empty if nothing is thrown, and the comparison after the catch then fails.
        std::string said;
        try {
            fail_quietly quiet;
            sound::object_checked(std::move(image));
        } catch (const run_error& e) {
            said = e.what();
        }
        EXPECT_EQ(said, "main(): sound too long: channel " + std::string(notes == 13105 ? "3" : "2") +
                            " would start past byte 65535\n");
    }
}

}  // namespace
