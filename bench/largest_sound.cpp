/*
 * Builds two test inputs in memory, each from a generator of its own seeded by the caller. The
 * script is made channel by channel; the log goes tick by tick across the channels and gets its
 * header last, since that holds the size of the data. The order of the random draws is part of the
 * result: one draw added or moved changes what follows it.
 */
#include "bench/largest_sound.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>

std::string largest_sound_script(unsigned seed)
{
    std::mt19937 random(seed);
    auto between = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::string script = "# the largest sound: 13,000 notes in four channels\n";
    char line[64];
    for (int channel = 1; channel <= 4; channel++) {
        bool noise = channel == 4;
        script += noise ? "noise\n" : "tone\n";
        char type = 0;
        for (int i = 0; i < largest_notes_per_channel; i++) {
            if (i % 64 == 0)
                script += "# bar\n";
            // The first note of a channel takes a type without a draw, so no type carries over
            // from the channel before; later notes get one about one time in ten.
            bool typed = i == 0 || between(0, 9) == 0;
            if (typed)
                type = noise ? (between(0, 1) ? 'w' : 'p') : (between(0, 1) ? 'f' : 'a');
            int attenuation = between(0, 15), duration = between(1, 30);
            // Pitches run from 110.00 to 4110.00 Hz; the lowest needs a count of 111860 / 110,
            // about 1017, which still fits 10 bits.
            if (type == 'f')
                std::snprintf(line, sizeof line, "%.2f, %d, %d\n", 110.0 + between(0, 400000) / 100.0, attenuation, duration);
            else
                std::snprintf(line, sizeof line, "%d, %d, %d\n", between(0, noise ? 3 : 1023), attenuation, duration);
            if (typed)
                script += std::string(1, type) + ", ";
            script += line;
        }
    }
    return script;
}

std::string largest_sound_vgm(unsigned seed)
{
    std::mt19937 random(seed);
    auto between = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    constexpr int ticks = 60 * 60 * 60;
    std::string data;
    auto put = [&data](std::initializer_list<int> bytes) {
        for (int b : bytes)
            data += static_cast<char>(b);
    };
    put({0x67, 0x66, 0x00, 0x00, 0x10, 0x00, 0x00});  // 4 KiB of PCM for another chip
    data.append(4096, '\x80');
    std::array<int, 4> last_attenuation{15, 15, 15, 15};
    for (int t = 0; t < ticks; t++) {
        for (int c = 0; c < 4; c++) {
            // change i of channel c at tick (i x ticks / notes), channels apart by a quarter of that
            long long i = (static_cast<long long>(t) * largest_notes_per_channel + c * 4) / ticks;
            // A change falls due when i differs from its value a tick earlier: for channel 0, i
            // goes from 0 to 1 at tick 67. The -1 makes change 0 due at tick 0.
            long long before = t == 0 ? -1 : (static_cast<long long>(t - 1) * largest_notes_per_channel + c * 4) / ticks;
            if (i == before || i >= largest_notes_per_channel)
                continue;
            int attenuation;
            do
                attenuation = between(0, 14);
            while (attenuation == last_attenuation[static_cast<std::size_t>(c)]);  // a new state each time
            last_attenuation[static_cast<std::size_t>(c)] = attenuation;
            if (c == 3) {
                put({0x50, 0xE0 | between(0, 7)});
            } else {
                int count = between(1, 1023);
                // The low four bits go in the latch byte and the upper six in the next: c = 1 and
                // count 0x123 write 0xA3, then 0x12.
                put({0x50, 0x80 | c << 5 | (count & 0x0F), 0x50, count >> 4});
            }
            put({0x50, 0x90 | c << 5 | attenuation});
        }
        put({0x52, 0x28, 0xF0, 0x52, 0xA4, 0x22});  // the FM chip's key and frequency
        // Six ticks come to 4,410 samples, six times 735, and 216,000 is a multiple of six, so the
        // waits add up to the header's total.
        switch (t % 6) {
        case 0: put({0x62}); break;
        case 1: put({0x61, 0xDF, 0x02}); break;                  // 735
        case 2: put({0x7F, 0x61, 0xCF, 0x02}); break;            // 16 + 719
        case 3: put({0x8F, 0x8F, 0x8F, 0x61, 0xAE, 0x02}); break;  // 45 + 690: a DAC's samples
        case 4: put({0x63}); break;                              // 882
        case 5: put({0x61, 0x4C, 0x02}); break;                  // 588: 882 + 588 = 2 ticks
        }
    }
    put({0x66});
    std::string header(0x40, '\0');
    auto field = [&header](int at, std::uint32_t v) {
        for (int i = 0; i < 4; i++)
            header[static_cast<std::size_t>(at + i)] = static_cast<char>(v >> (8 * i));
    };
    header.replace(0, 4, "Vgm ");
    // The offset counts from its own position, 4, and covers the end command, so data must be
    // finished by now.
    field(0x04, static_cast<std::uint32_t>(0x40 + data.size() - 4));
    field(0x08, 0x151);
    field(0x0C, 3579545);
    field(0x18, ticks * 735u);
    field(0x24, 60);
    field(0x28, 0x00100006);
    field(0x2C, 7670453);  // a YM2612
    field(0x34, 0x0C);
    return header + data;
}
