// Sounds through the VGM writer and the VGM importer and back, in-process:
// every channel plays the same in every tick.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "lib/text.h"
#include "sndimport/vgm_import.h"
#include "sndrender/vgm_write.h"
#include "sound/object_read.h"

namespace {

using bytes = std::vector<std::uint8_t>;

// What each channel plays in each tick up to ticks: its count (or noise
// register) and attenuation, every silence alike.
std::array<std::vector<std::uint32_t>, 4> played(const sound::sound_object& object, std::int64_t ticks)
{
    std::array<std::vector<std::uint32_t>, 4> out;
    for (int c = 0; c < 4; c++) {
        for (const auto& note : object[static_cast<std::size_t>(c)].notes) {
            // The noise channel packs its white flag above the two setting bits, so white noise
            // with setting 2 becomes 6. Tone channels keep the ten bits of their count.
            std::uint32_t value = c == 3 ? (note.white ? 4u : 0u) | (note.value & 3u) : note.value & 0x3FFu;
            // Attenuation 15 hides whatever count lies under it, so all silences share one value.
            // No audible state can equal it: the largest is 0x3FF with attenuation 14, or 0x3FFE.
            std::uint32_t state = note.attenuation >= 15 ? 0xFFFFFFFFu : value << 4 | note.attenuation;
            // One entry per tick, so a 0-tick note adds nothing and joined or split notes compare
            // equal.
            out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(), note.duration, state);
        }
        // A channel that ends early is padded with silence, which makes a trailing rest equal to
        // having no notes left.
        out[static_cast<std::size_t>(c)].resize(static_cast<std::size_t>(ticks), 0xFFFFFFFFu);
    }
    return out;
}

// A random object: notes of 0 to 300 ticks (a few far longer), every
// count and attenuation, rests and runs of the same note.
bytes random_object(std::mt19937& random)
{
    auto between = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // Room for four 16-bit offsets, low byte first, each filled in when its channel's notes begin;
    // channel 0 starts at 8.
    bytes object(8);
    for (int k = 0; k < 4; k++) {
        object[static_cast<std::size_t>(2 * k)] = static_cast<std::uint8_t>(object.size());
        object[static_cast<std::size_t>(2 * k + 1)] = static_cast<std::uint8_t>(object.size() >> 8);
        int notes = between(0, 3) == 0 ? 0 : between(1, 40);
        unsigned count = 0, attenuation = 0, noise = 0;
        for (int i = 0; i < notes; i++) {
            // Durations stop at 65534 because 0xFFFF in that place is the end mark pushed after
            // the notes.
            int duration = between(0, 9) == 0 ? 0 : between(0, 99) == 0 ? between(1000, 65534) : between(1, 300);
            if (between(0, 3) > 0) {  // else the note before again
                count = static_cast<unsigned>(between(0, 1023));
                attenuation = static_cast<unsigned>(between(0, 15));
                noise = static_cast<unsigned>(between(0, 7));
            }
            // The channel number sits in bits 5 and 6: channel 2 gives 0xC0 for its count and,
            // with 0x10 added below, 0xD0 for its attenuation.
            std::uint8_t command = static_cast<std::uint8_t>(0x80 | k << 5);
            object.push_back(static_cast<std::uint8_t>(duration));
            object.push_back(static_cast<std::uint8_t>(duration >> 8));
            if (k == 3) {
                // Noise needs a single register byte, so a zero fills the other place and every
                // note stays five bytes long.
                object.push_back(0);
                object.push_back(static_cast<std::uint8_t>(0xE0 | noise));
            } else {
                // The upper six bits go first and the low four ride in the command byte: on
                // channel 0, count 0x123 becomes 0x12, 0x83.
                object.push_back(static_cast<std::uint8_t>(count >> 4));
                object.push_back(static_cast<std::uint8_t>(command | (count & 0x0F)));
            }
            object.push_back(static_cast<std::uint8_t>(command | 0x10 | attenuation));
        }
        object.push_back(0xFF);
        object.push_back(0xFF);
    }
    return object;
}

// Each random object is read, written as VGM, converted back to object bytes and read again, then
// both readings are expanded tick by tick and compared.
TEST(VgmImport, WrittenAndReadBackEveryChannelPlaysTheSameInEveryTick)
{
    std::mt19937 random(20261224);
    sndimport::import_config config{"in.vgm", "out.aso", true, {}, false, 10, false, 0, false};
    for (int i = 0; i < 300; i++) {
        SCOPED_TRACE("object " + std::to_string(i));
        bytes object = random_object(random);
        sound::sound_object sound = sound::object_read(object);
        sndrender::vgm_options options;
        bytes vgm = sndrender::vgm_write(sound, options);
        sndimport::vgm_conversion back = sndimport::vgm_convert(vgm, config);
        sound::sound_object again = sound::object_read(back.object);
        std::int64_t ticks = sndrender::sound_ticks(sound);
        // This must hold before the expansion below, since played() cuts or pads to the given
        // length and would hide a difference in it.
        ASSERT_EQ(sndrender::sound_ticks(again), ticks);
        auto want = played(sound, ticks), got = played(again, ticks);
        for (int c = 0; c < 4; c++)
            ASSERT_TRUE(want[static_cast<std::size_t>(c)] == got[static_cast<std::size_t>(c)]) << "channel " << c + 1;
        // Equal notes in a row join, and nothing else: never more notes than written.
        for (int c = 0; c < 4; c++)
            EXPECT_LE(again[static_cast<std::size_t>(c)].notes.size(), sound[static_cast<std::size_t>(c)].notes.size() +
                                                                           sound[static_cast<std::size_t>(c)].notes.size() / 65534 + 1);
    }
}

TEST(VgmImport, CountsWithSeparators)
{
    // The cases sit on both sides of the first separator, need two separators, and keep zeros
    // within a group.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {100000, "100,000"}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(count_text(n), text);
}

}  // namespace
