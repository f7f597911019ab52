// Channel numbering and layout; the packed bytes of whole scripts are
// covered by the golden fixtures run through the built compiler.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "lib/bytes.h"
#include "sndpack/object_write.h"
#include "sndpack/song.h"

namespace {

// Builds a song in memory, channel by channel, for object_write to lay out. The returned record
// pointers are kept by the tests to read the numbers that object_write fills in.
struct song_builder {
    song_ptr song{list_new(sizeof(channel_record))};

    channel_record* channel(char kind, int notes, note_record note = {'a', 1, 0, 0})
    {
        auto* c = static_cast<channel_record*>(list_add(song.get()));
        *c = {kind, -1, nullptr};
        // A channel of no notes keeps a null list instead of an empty one, so object_write is
        // tested with that too.
        if (notes > 0)
            c->notes = list_new(sizeof(note_record));
        for (int i = 0; i < notes; i++)
            *static_cast<note_record*>(list_add(c->notes)) = note;
        return c;
    }
};

// Tone channels take 1 to 3 in song order whatever noise channels lie between them; a fourth tone
// channel keeps its -1.
TEST(ObjectWrite, NumbersToneSlotsInOrderAndEveryNoiseChannelFour)
{
    song_builder b;
    channel_record* noise = b.channel(channel_noise, 1, {'w', 1, 0, 0});
    channel_record* t1 = b.channel(channel_tone, 1);
    channel_record* noise2 = b.channel(channel_noise, 2, {'p', 1, 0, 0});
    channel_record* t2 = b.channel(channel_tone, 0);
    channel_record* t3 = b.channel(channel_tone, 3);
    channel_record* t4 = b.channel(channel_tone, 4);

    sndpack::object_image image = sndpack::object_write(b.song.get());
    EXPECT_EQ(noise->number, 4);
    EXPECT_EQ(noise2->number, 4);
    EXPECT_EQ(t1->number, 1);
    EXPECT_EQ(t2->number, 2);
    EXPECT_EQ(t3->number, 3);
    EXPECT_EQ(t4->number, -1);

    // Channels 1..4 back to back: 1 note, none, 3 notes, then the first noise channel.
    EXPECT_EQ(image.channel_start, (std::array<std::uint32_t, 4>{8, 15, 17, 34}));
    // A table of 8 bytes comes first, then 5 bytes a note and a 2-byte end for each channel: 8 + 5
    // + 2 = 15, 15 + 2 = 17, 17 + 15 + 2 = 34. The fourth tone channel and the second noise
    // channel add no bytes.
    ASSERT_EQ(image.bytes.size(), 34u + 5 + 2);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(u16_read(&image.bytes[2 * k]), image.channel_start[k]);
    EXPECT_EQ(image.bytes[34 + 3], 0xE4);  // the first noise channel's white note
}

TEST(ObjectWrite, NoSongIsFourEmptyChannels)
{
    // With no notes, each start lies 2 bytes after the one before, just past the previous 0xFF
    // 0xFF end mark.
    sndpack::object_image image = sndpack::object_write(nullptr);
    EXPECT_EQ(image.bytes, (std::vector<std::uint8_t>{0x08, 0x00, 0x0A, 0x00, 0x0C, 0x00, 0x0E, 0x00, 0xFF,
                                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(ObjectWrite, ReportsStartsPastSixteenBitsUncut)
{
    song_builder b;
    b.channel(channel_tone, 13106);  // 8 + 65530 + 2 = 65540
    b.channel(channel_noise, 20000, {'w', 1, 0, 0});
    sndpack::object_image image = sndpack::object_write(b.song.get());
    EXPECT_EQ(image.channel_start[1], 65540u);
    EXPECT_EQ(image.channel_start[3], 65544u);
    // The table entry keeps only the low 16 bits, here 4, so only channel_start can show that the
    // song is too long.
    EXPECT_EQ(u16_read(&image.bytes[2]), 65540u & 0xFFFF);
}

TEST(ObjectWrite, PacksRegisterBytes)
{
    struct note_case {
        char kind;
        note_record note;
        std::array<std::uint8_t, 5> bytes;
    };
    // Numbers too large for their field lose their high bits: 0x1FFFE is stored as FE FF, 1024 as
    // 0 and -1 as 1023. A tone value is split into its upper six and lower four bits, so 0x2A5
    // gives 0x2A and 0x85. Noise keeps two bits, 5 becoming 1, and 'w' adds 4: 0xE7 against 0xE3.
    const std::vector<note_case> cases = {
        {channel_tone, {'a', 60, 1023, 15}, {0x3C, 0x00, 0x3F, 0x8F, 0x9F}},
        {channel_tone, {'a', 1, 1024, 0}, {0x01, 0x00, 0x00, 0x80, 0x90}},
        {channel_tone, {'a', 1, -1, 0x1F}, {0x01, 0x00, 0x3F, 0x8F, 0x9F}},
        {channel_tone, {'a', 0x1FFFE, 0x2A5, 3}, {0xFE, 0xFF, 0x2A, 0x85, 0x93}},
        {channel_noise, {'w', 1, 3, 0}, {0x01, 0x00, 0x00, 0xE7, 0xF0}},
        {channel_noise, {'p', 1, 3, 0}, {0x01, 0x00, 0x00, 0xE3, 0xF0}},
        {channel_noise, {'p', 2, 5, 17}, {0x02, 0x00, 0x00, 0xE1, 0xF1}},
    };
    for (const auto& c : cases) {
        song_builder b;
        b.channel(c.kind, 1, c.note);
        sndpack::object_image image = sndpack::object_write(b.song.get());
        // The only channel is either the first tone slot or the noise slot, so its start is entry
        // 0 or 3.
        int start = static_cast<int>(image.channel_start[c.kind == channel_noise ? 3 : 0]);
        std::array<std::uint8_t, 5> bytes{};
        std::copy_n(image.bytes.begin() + start, 5, bytes.begin());
        EXPECT_EQ(bytes, c.bytes) << "value " << c.note.value;
    }
}

}  // namespace
