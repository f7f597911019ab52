/*
 * Replays a VGM log's chip writes into running register values and samples those once every 735
 * samples. Writes change only the running values and the latch count; the waits move time on and
 * append the values to the result. So a write shows from the next tick recorded, and one after the
 * last wait appears in no tick.
 */
#include "tests/support/vgm_ticks.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr std::uint32_t samples_per_tick = 735;  // 44,100 / 60
constexpr std::size_t field_data = 0x34;         // 32 bits, counted from itself

}  // namespace

// The caller must have four bytes from at; the cast keeps bytes of 0x80 and over from turning
// negative.
std::uint32_t le32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; i--)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

vgm_ticks vgm_ticks_read(const std::string& vgm)
{
    vgm_ticks result;
    std::array<int, 4> now{15, 15, 15, 15};
    std::array<int, 4> frequency{-1, -1, -1, -1};
    std::size_t latched = 0;  // the channel a data byte goes to
    std::uint32_t tick = 0;  // the next tick to record
    auto advance = [&](std::uint32_t samples) {
        // A tick is recorded by the first wait to pass its start: from 735 samples, a wait of
        // 1,470 records ticks 1 and 2.
        for (result.samples += samples; tick * samples_per_tick < result.samples; tick++)
            for (std::size_t k = 0; k < 4; k++) {
                result.attenuation[k].push_back(now[k]);
                result.pitch[k].push_back(frequency[k]);
            }
    };
    for (std::size_t at = field_data + le32(vgm, field_data); at < vgm.size();) {
        auto command = static_cast<unsigned char>(vgm[at]);
        if (command == 0x66)  // end of the data
            break;
        if (command == 0x50) {  // a byte to the chip
            auto value = static_cast<unsigned char>(vgm[at + 1]);
            int k = (value >> 5) & 3;
            if ((value & 0x90) == 0x90) {  // 1 cc 1 aaaa
                now[static_cast<std::size_t>(k)] = value & 0x0F;
            } else if (value & 0x80) {  // 1 cc 0 dddd
                latched = static_cast<std::size_t>(k);
                result.pitches[latched]++;
                // The max turns the unwritten -1 into 0, or its high bits would survive. 0x8E then
                // 0x0F gives 0x0E, then 0xFE, or 254.
                frequency[latched] = (std::max(frequency[latched], 0) & ~0x0F) | (value & 0x0F);
                if (k == 3)
                    frequency[latched] = value & 0x07;
            } else {  // 0 0 hhhhhh, the latched tone's high bits
                frequency[latched] = (frequency[latched] & 0x0F) | (value & 0x3F) << 4;
            }
            at += 2;
        } else if (command == 0x61) {  // wait n samples
            advance(static_cast<unsigned char>(vgm[at + 1]) | static_cast<unsigned char>(vgm[at + 2]) << 8);
            at += 3;
        } else if (command == 0x62) {  // wait a 60th of a second
            advance(samples_per_tick);
            at += 1;
        } else {
            // The length of an unknown command is not known, so reading cannot go on; the ticks so
            // far are still returned.
            ADD_FAILURE() << "unexpected VGM command " << int{command};
            break;
        }
    }
    return result;
}
