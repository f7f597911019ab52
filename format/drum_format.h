// General MIDI drums as the noise channel plays them: a short noise note
// whose attenuation falls away tick by tick.  No interpreter fades the
// noise channel, so the fall is written into the notes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "format/sound_format.h"

namespace drum {

inline constexpr int max_keys = 4;   // General MIDI keys a row names
inline constexpr int max_steps = 8;  // steps of a fall
inline constexpr std::uint8_t no_key = 0;  // fills a row's keys: no General MIDI drum has key 0
inline constexpr std::uint8_t end = sound::silent;  // fills a fall after its last step

// One kind of drum.  Its noise: white or periodic, at rate 0 to 2 (the
// chip's noise settings 0 to 2, 0 the highest; setting 3 follows tone 3's
// pitch, which carries the bass here, so no row uses it).  Its fall: the
// attenuation added to the note's own at each step, each step lasting
// step_ticks ticks of 1/60 s; a step that comes to 15 (silent) ends it.
struct shape {
    std::array<std::uint8_t, max_keys> keys;  // General MIDI drum keys (channel 10)
    bool white;
    std::uint8_t rate;        // noise setting 0..2
    std::uint8_t step_ticks;  // ticks
    std::array<std::uint8_t, max_steps> fall;  // attenuation steps, end after the last
};

// Rows in order of precedence: of drums struck at the same tick, the one
// of the earlier row sounds first, the others go on under it.  The last
// row names no key: every other drum sounds as it does.
inline constexpr std::array<shape, 11> shapes = {{
    {{35, 36, no_key, no_key}, true, 2, 1, {0, 2, 5, 9, end, end, end, end}},    // bass drums: low and short
    {{38, 40, no_key, no_key}, true, 1, 1, {0, 1, 3, 5, 8, 11, end, end}},       // snares: acoustic, electric
    {{37, 39, no_key, no_key}, true, 1, 1, {0, 4, 8, end, end, end, end, end}},  // side stick, hand clap: a snap
    {{41, 43, no_key, no_key}, false, 2, 2, {0, 3, 6, 10, end, end, end, end}},  // floor toms: periodic, low
    {{45, 47, no_key, no_key}, false, 1, 2, {0, 3, 6, 10, end, end, end, end}},  // low and low-mid toms
    {{48, 50, no_key, no_key}, false, 0, 2, {0, 3, 6, 10, end, end, end, end}},  // high-mid and high toms
    {{49, 52, 55, 57}, true, 0, 3, {0, 2, 4, 6, 8, 10, 12, end}},                // crashes, chinese, splash: long
    {{51, 53, 59, no_key}, true, 0, 2, {2, 4, 6, 9, end, end, end, end}},        // rides and the bell: softer
    {{46, no_key, no_key, no_key}, true, 0, 2, {0, 3, 6, 9, end, end, end, end}},  // open hi-hat
    {{42, 44, no_key, no_key}, true, 0, 1, {0, 4, 8, end, end, end, end, end}},    // closed and pedal hi-hats
    {{no_key, no_key, no_key, no_key}, true, 0, 1, {2, 6, 10, end, end, end, end, end}},  // any other: three soft ticks
}};

// The row of a key 0..127.
constexpr std::size_t shape_row(int key)
{
    for (std::size_t row = 0; row + 1 < shapes.size(); row++)
        for (std::uint8_t k : shapes[row].keys)
            if (k != no_key && k == key)
                return row;
    return shapes.size() - 1;
}

// The row of each key 0..127.
inline constexpr std::array<std::uint8_t, 128> row_of_key = [] {
    std::array<std::uint8_t, 128> rows{};
    for (int key = 0; key < 128; key++)
        rows[static_cast<std::size_t>(key)] = static_cast<std::uint8_t>(shape_row(key));
    return rows;
}();

// The steps of a row's fall.
constexpr int fall_steps(const shape& s)
{
    int steps = 0;
    while (steps < max_steps && s.fall[static_cast<std::size_t>(steps)] != end)
        steps++;
    return steps;
}

static_assert(shape_row(42) == 9 && shape_row(36) == 0 && shape_row(81) == shapes.size() - 1);
static_assert([] {
    for (const shape& s : shapes)
        if (s.rate > 2 || s.step_ticks == 0 || fall_steps(s) == 0)
            return false;
    return true;
}());

}  // namespace drum
