// The VGM command stream: timing of register writes and waits.  The
// header and a whole file are checked through the built renderer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <gme/gme.h>

#include "lib/bytes.h"
#include "sndrender/player.h"
#include "sndrender/vgm_write.h"
#include "tests/support/vgm_ticks.h"

namespace {

using bytes = std::vector<std::uint8_t>;
using sound::note;
using sound::sound_object;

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

TEST(VgmWrite, ALogFromATickStartsWithTheRegistersTheChipHoldsThere)
{
    struct from_tick {
        std::string label;
        sound_object object;
        unsigned channels;
        std::int64_t from;
        bytes expected;
        std::uint32_t samples;  // the header's count: 735 a tick from `from` to the sound's end
    };
    sound_object two_notes{};
    two_notes[0].notes = {{10, 0x123, 3, false}, {5, 0x3FF, 0, false}};
    two_notes[3].notes = {{20, 2, 7, true}};
    sound_object noise_on_tone3{};
    noise_on_tone3[2].notes = {{4, 200, 0, false}};  // ends long before the noise does
    noise_on_tone3[3].notes = {{30, 3, 2, false}};
    auto wait = [](int ticks) {  // 735 samples a tick, in one command
        int samples = 735 * ticks;
        if (ticks == 1)
            return bytes{0x62};
        return bytes{0x61, static_cast<std::uint8_t>(samples), static_cast<std::uint8_t>(samples >> 8)};
    };
    const std::vector<from_tick> cases = {
        {"the second note sounding", two_notes, 0xF, 12,
         power_up + bytes{0x50, 0x8F, 0x50, 0x3F, 0x50, 0x90,  // tone 1: count 0x3FF, attenuation 0
                          0x50, 0xBF, 0x50, 0xDF,              // tones 2 and 3 silenced at their end marks
                          0x50, 0xE6, 0x50, 0xF7} +            // white noise, setting 2, attenuation 7
             wait(3) + bytes{0x50, 0x9F} + wait(5) + bytes{0x50, 0xFF, 0x66},  // the ends at ticks 15 and 20
         8 * 735},
        {"a start on a note's first tick", two_notes, 0x1, 10,
         power_up + bytes{0x50, 0x83, 0x50, 0x12, 0x50, 0x93,  // what tick 9 holds, then tick 10's note
                          0x50, 0x8F, 0x50, 0x3F, 0x50, 0x90} +
             wait(5) + bytes{0x50, 0x9F} + wait(5) + bytes{0x66},  // on to the sound's end
         10 * 735},
        {"the noise alone on an ended tone 3's pitch", noise_on_tone3, 0x8, 10,
         power_up + bytes{0x50, 0xC8, 0x50, 0x0C,              // tone 3's count 200, silent
                          0x50, 0xE3, 0x50, 0xF2} +            // periodic noise, setting 3, attenuation 2
             wait(20) + bytes{0x50, 0xFF, 0x66},
         20 * 735},
    };
    for (const from_tick& c : cases) {
        SCOPED_TRACE(c.label);
        sndrender::vgm_options options;
        options.channels = c.channels;
        options.from = c.from;
        EXPECT_EQ(commands(c.object, options), c.expected);
        bytes vgm = sndrender::vgm_write(c.object, options);
        EXPECT_EQ(u32_read(&vgm[0x18]), c.samples);
    }
}

TEST(VgmWrite, ALogFromATickPlaysOnAsTheWholeLog)
{
    // Random sounds (notes of no ticks, rests, every noise mode), played as
    // written and shaped, all channels or the noise alone: from any tick to
    // any later one the chip holds, tick by tick, what the whole log has it
    // hold there.
    std::mt19937 random(1983);
    const std::vector<sndrender::player> players = {
        {}, *sndrender::player_of("2.917"), *sndrender::player_of("3.002.149"), *sndrender::player_of("pc")};
    for (int trial = 0; trial < 200; trial++) {
        sound_object object{};
        for (int k = 0; k < 4; k++)
            for (int n = static_cast<int>(random() % 7); n > 0; n--)
                object[k].notes.push_back({static_cast<std::uint16_t>(random() % 5 == 0 ? 0 : random() % 90),
                                           static_cast<std::uint16_t>(k == 3 ? random() % 4 : random() % 1024),
                                           static_cast<std::uint8_t>(random() % 16), random() % 2 == 0});
        std::int64_t total = sndrender::sound_ticks(object);
        sndrender::vgm_options whole;
        whole.shaping = players[random() % players.size()];
        whole.channels = random() % 3 == 0 ? 0x8 : 0xF;
        sndrender::vgm_options part = whole;
        part.from = static_cast<std::int64_t>(random() % static_cast<std::uint32_t>(total + 1));
        part.to = part.from + static_cast<std::int64_t>(random() % static_cast<std::uint32_t>(total - part.from + 1));
        SCOPED_TRACE("trial " + std::to_string(trial) + ": ticks " + std::to_string(part.from) + " to " +
                     std::to_string(*part.to) + " of " + std::to_string(total));
        auto text = [](const bytes& b) { return std::string(b.begin(), b.end()); };
        vgm_ticks all = vgm_ticks_read(text(sndrender::vgm_write(object, whole)));
        vgm_ticks some = vgm_ticks_read(text(sndrender::vgm_write(object, part)));
        EXPECT_EQ(some.samples, (*part.to - part.from) * 735);
        for (std::size_t k = 0; k < 4; k++) {
            auto ticks = [&](const std::vector<int>& v) {
                return std::vector<int>(v.begin() + part.from, v.begin() + *part.to);
            };
            EXPECT_EQ(some.attenuation[k], ticks(all.attenuation[k])) << "channel " << k + 1;
            EXPECT_EQ(some.pitch[k], ticks(all.pitch[k])) << "channel " << k + 1;
        }
    }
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
