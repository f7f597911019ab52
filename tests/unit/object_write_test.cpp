// The compiler's channel numbering and layout; the packed bytes of whole
// scripts are covered by the golden fixtures run through the built
// compiler, a note's bytes by object_writer_test.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "lib/bytes.h"
#include "sndpack/object_write.h"
#include "sndpack/song.h"

namespace {

// Builds a song directly from list records, without a script, so the numbering and layout can be
// tested apart from the reader.
struct song_builder {
    song_ptr song{list_new(sizeof(channel_record))};

    // Adds a channel holding the given number of equal notes. Tests keep the returned pointer
    // while adding further channels and read the number through it after object_write, so records
    // must stay where they are as the list grows.
    channel_record* channel(char kind, int notes, sound::note note = {1, 0, 0, false})
    {
        auto* c = static_cast<channel_record*>(list_add(song.get()));
        *c = {kind, -1, nullptr};
        // A channel without notes keeps a null list, not an empty one, the same form the script
        // reader gives.
        if (notes > 0)
            c->notes = list_new(sizeof(sound::note));
        for (int i = 0; i < notes; i++)
            *static_cast<sound::note*>(list_add(c->notes)) = note;
        return c;
    }
};

TEST(ObjectWrite, NumbersToneSlotsInOrderAndEveryNoiseChannelFour)
{
    song_builder b;
    channel_record* noise = b.channel(channel_noise, 1, {1, 0, 0, true});
    channel_record* t1 = b.channel(channel_tone, 1);
    channel_record* noise2 = b.channel(channel_noise, 2, {1, 0, 0, false});
    channel_record* t2 = b.channel(channel_tone, 0);
    channel_record* t3 = b.channel(channel_tone, 3);
    channel_record* t4 = b.channel(channel_tone, 4);

    // Numbers are written back into the song's own records. Tones take 1 to 3 in order, wherever
    // noise stands between them, and the fourth tone keeps its -1.
    sound::object_image image = sndpack::object_write(b.song.get());
    EXPECT_EQ(noise->number, 4);
    EXPECT_EQ(noise2->number, 4);
    EXPECT_EQ(t1->number, 1);
    EXPECT_EQ(t2->number, 2);
    EXPECT_EQ(t3->number, 3);
    EXPECT_EQ(t4->number, -1);

    // Channels 1..4 back to back: 1 note, none, 3 notes, then the first noise channel.
    EXPECT_EQ(image.channel_start, (std::array<std::uint32_t, 4>{8, 15, 17, 34}));
    // A note is 5 bytes and a channel's end 2: 8 + 5 + 2 = 15, 15 + 2 = 17, 17 + 15 + 2 = 34. The
    // size leaves no room for the second noise channel or the fourth tone.
    ASSERT_EQ(image.bytes.size(), 34u + 5 + 2);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(u16_read(&image.bytes[2 * k]), image.channel_start[k]);
    EXPECT_EQ(image.bytes[34 + 3], 0xE4);  // the first noise channel's white note
}

TEST(ObjectWrite, NoSongIsFourEmptyChannels)
{
    // The 8-byte header is followed by four bare end marks of 2 bytes, so the starts are 8, 10, 12
    // and 14.
    sound::object_image image = sndpack::object_write(nullptr);
    EXPECT_EQ(image.bytes, (std::vector<std::uint8_t>{0x08, 0x00, 0x0A, 0x00, 0x0C, 0x00, 0x0E, 0x00, 0xFF,
                                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(ObjectWrite, ReportsStartsPastSixteenBitsUncut)
{
    song_builder b;
    b.channel(channel_tone, 13106);  // 8 + 65530 + 2 = 65540
    b.channel(channel_noise, 20000, {1, 0, 0, true});
    sound::object_image image = sndpack::object_write(b.song.get());
    EXPECT_EQ(image.channel_start[1], 65540u);
    EXPECT_EQ(image.channel_start[3], 65544u);
    // The header entry has 16 bits and holds 65540 - 65536 = 4, while channel_start keeps the full
    // number; a check for length has to use channel_start.
    EXPECT_EQ(u16_read(&image.bytes[2]), 65540u & 0xFFFF);
}

}  // namespace
