// The VGM command stream: timing of register writes and waits.  The
// header and a whole file are checked through the built renderer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <gme/gme.h>

#include "lib/bytes.h"
#include "sndrender/vgm_write.h"

namespace {

using bytes = std::vector<std::uint8_t>;
using sndunpack::object_note;
using sndunpack::sound_object;

// The commands between the header and the GD3 tag.
bytes commands(const sound_object& object, sndrender::vgm_options options = {})
{
    bytes vgm = sndrender::vgm_write(object, options);
    std::uint32_t gd3 = 0x14 + u32_read(&vgm[0x14]);
    return bytes(vgm.begin() + 0x40, vgm.begin() + gd3);
}

const bytes power_up = {0x50, 0x9F, 0x50, 0xBF, 0x50, 0xDF, 0x50, 0xFF};

bytes operator+(bytes a, const bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(VgmWrite, NotesStartTickByTickInChannelOrder)
{
    sound_object object{};
    object[0].notes = {{1, 0x123, 3, false}, {0, 0x3FF, 0, false}, {2, 0, 15, false}};  // a 0-tick note
    object[3].notes = {{2, 2, 7, true}, {1, 1, 0, false}};
    bytes expected = power_up +
                     bytes{0x50, 0x83, 0x50, 0x12, 0x50, 0x93,  // tick 0: channel 1, count 0x123
                           0x50, 0xBF, 0x50, 0xDF,              // channels 2 and 3 are at their end marks
                           0x50, 0xE6, 0x50, 0xF7,              // white noise, setting 2
                           0x62,                                // one tick
                           0x50, 0x8F, 0x50, 0x3F, 0x50, 0x90,  // tick 1: the 0-tick note, then
                           0x50, 0x80, 0x50, 0x00, 0x50, 0x9F,  // count 0, attenuation 15
                           0x62,
                           0x50, 0xE1, 0x50, 0xF0,              // tick 2: periodic noise
                           0x62,
                           0x50, 0x9F, 0x50, 0xFF,              // tick 3: both end
                           0x66};
    EXPECT_EQ(commands(object), expected);
}

TEST(VgmWrite, LongWaitsSplitAtSixteenBits)
{
    sound_object object{};
    object[1].notes = {{100, 1, 0, false}};  // 73,500 samples = 65,535 + 7,965
    bytes expected = power_up + bytes{0x50, 0x9F, 0x50, 0xA1, 0x50, 0x00, 0x50, 0xB0, 0x50, 0xDF, 0x50, 0xFF,
                                      0x61, 0xFF, 0xFF, 0x61, 0x1D, 0x1F, 0x50, 0xBF, 0x66};
    EXPECT_EQ(commands(object), expected);
    bytes vgm = sndrender::vgm_write(object, {});
    EXPECT_EQ(u32_read(&vgm[0x18]), 73500u);
}

TEST(VgmWrite, MutedChannelsStaySilentAndTheLengthStays)
{
    sound_object object{};
    object[0].notes = {{3, 0, 0, false}};
    object[2].notes = {{1, 0, 2, false}};
    sndrender::vgm_options options;
    options.channels = 0x4;  // channel 3 alone
    options.zero = sndrender::zero_count::as_1023;
    bytes expected = power_up + bytes{0x50, 0xCF, 0x50, 0x3F, 0x50, 0xD2, 0x62, 0x50, 0xDF, 0x61, 0xBE, 0x05, 0x66};
    EXPECT_EQ(commands(object, options), expected);
    EXPECT_EQ(sndrender::sound_ticks(object), 3);
}

TEST(VgmWrite, TrackNameIsUtf16InTheGd3Tag)
{
    sndrender::vgm_options options;
    options.track_name = "s\xC3\xA9 \xF0\x9F\x8E\xB5\xFF";  // s, e acute, blank, a musical note, a stray byte
    bytes vgm = sndrender::vgm_write(sound_object{}, options);
    std::uint32_t gd3 = 0x14 + u32_read(&vgm[0x14]);
    bytes tag(vgm.begin() + gd3, vgm.end());
    bytes name = {'s', 0, 0xE9, 0, ' ', 0, 0x3C, 0xD8, 0xB5, 0xDF, 0xFD, 0xFF, 0, 0};
    ASSERT_EQ(tag.size(), 12 + name.size() + 10 * 2);
    EXPECT_EQ(bytes(tag.begin(), tag.begin() + 4), (bytes{'G', 'd', '3', ' '}));
    EXPECT_EQ(u32_read(&tag[4]), 0x100u);
    EXPECT_EQ(u32_read(&tag[8]), tag.size() - 12);
    EXPECT_EQ(bytes(tag.begin() + 12, tag.begin() + 12 + static_cast<long>(name.size())), name);
    EXPECT_EQ(u32_read(&vgm[4]), vgm.size() - 4);
}

TEST(VgmWrite, OpensInLibgmeWithItsLength)
{
    sound_object object{};
    object[0].notes = {{90, 254, 0, false}, {30, 127, 0, false}};
    object[3].notes = {{150, 1, 0, true}};  // the longest channel: 2.5 s
    bytes vgm = sndrender::vgm_write(object, {});
    Music_Emu* emu = nullptr;
    ASSERT_EQ(gme_open_data(vgm.data(), static_cast<long>(vgm.size()), &emu, 44100), nullptr);
    gme_info_t* info = nullptr;
    ASSERT_EQ(gme_track_info(emu, &info, 0), nullptr);
    EXPECT_EQ(info->length, 2500);
    gme_free_info(info);
    gme_delete(emu);
}

}  // namespace
