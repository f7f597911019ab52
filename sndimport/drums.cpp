#include "sndimport/drums.h"

#include <algorithm>
#include <array>

#include "format/drum_format.h"
#include "format/sound_midi.h"
#include "sndimport/lane.h"

namespace sndimport {
namespace {

// A drum struck: its note, where its fall ends, and where it was last heard.
struct struck {
    std::uint32_t note;
    std::int64_t end;        // ticks
    std::int64_t heard_to;   // ticks: the end of its last part, -1 before any
};

// The attenuation of a drum of attenuation a at step i of its fall, or
// silent once it has fallen away; the first step is always heard.
int fall_attenuation(const drum::shape& shape, int a, int i)
{
    int level = a + shape.fall[static_cast<std::size_t>(i)];
    if (i == 0)
        return std::min(level, sound::silent - 1);
    return level >= sound::silent ? sound::silent : level;
}

constexpr std::int64_t repeat_ticks = 20;  // ticks: a drum struck again sooner repeats it

}  // namespace

bool drums_in_turn(const placed_note& a, const placed_note& b)
{
    std::size_t row_a = drum::row_of_key[a.key], row_b = drum::row_of_key[b.key];
    return a.start != b.start ? a.start < b.start : row_a != row_b ? row_a > row_b : a.order < b.order;
}

laid drums_place(const std::vector<placed_note>& drums, thinning thin,
                 std::vector<std::pair<change, placed_note>>& lost)
{
    std::vector<placed_note> shaped = drums;  // as the noise plays them: the key of their setting
    for (placed_note& d : shaped) {
        const drum::shape& shape = drum::shapes[drum::row_of_key[d.key]];
        d.key = shape.white ? midi::white_noise_keys[shape.rate] : midi::periodic_noise_keys[shape.rate];
    }
    // The steps of each drum's fall kept, 0 for a drum left out.
    std::vector<std::uint8_t> kept(drums.size());
    std::array<std::int64_t, drum::shapes.size()> last_struck;  // ticks, of each row
    std::array<int, drum::shapes.size()> repeats{};              // of each row, struck again in a row
    last_struck.fill(-repeat_ticks);
    for (std::size_t i = 0; i < drums.size(); i++) {
        const placed_note& d = drums[i];
        std::size_t row = drum::row_of_key[d.key];
        const drum::shape& shape = drum::shapes[row];
        int steps = 1;
        while (steps < drum::fall_steps(shape) && fall_attenuation(shape, d.attenuation, steps) < sound::silent)
            steps++;
        bool repeated = d.start - last_struck[row] < repeat_ticks;
        repeats[row] = repeated ? repeats[row] + 1 : 0;
        last_struck[row] = d.start;
        int keep = steps;
        if (thin >= thinning::short_falls)
            keep = (steps + 1) / 2;
        if (thin >= thinning::repeats_short && repeated)
            keep = 1;
        if (thin >= thinning::repeats_halved && repeats[row] % 2 == 1)
            keep = 0;
        kept[i] = static_cast<std::uint8_t>(keep);
        if (keep == 0)
            lost.emplace_back(change::drum_skipped, d);
        else if (keep < steps)
            lost.emplace_back(change::drum_shortened, d);
    }
    lane noise(true);
    std::vector<struck> sounding;  // the newest on top
    auto fall_end = [&](std::uint32_t i) {
        return std::int64_t{drums[i].start} + kept[i] * drum::shapes[drum::row_of_key[drums[i].key]].step_ticks;
    };
    auto settle = [&](const struck& d) {
        if (d.heard_to < 0)
            lost.emplace_back(change::dropped_drum, drums[d.note]);
        else if (d.heard_to < d.end)
            lost.emplace_back(change::cut_noise, drums[d.note]);
    };
    std::size_t i = 0;
    auto skip_left_out = [&] {
        while (i < drums.size() && kept[i] == 0)
            i++;
    };
    skip_left_out();
    for (std::int64_t now = 0; i < drums.size() || !sounding.empty();) {
        if (sounding.empty())
            now = drums[i].start;
        for (; i < drums.size() && drums[i].start == now; i++, skip_left_out())
            sounding.push_back({static_cast<std::uint32_t>(i), fall_end(static_cast<std::uint32_t>(i)), -1});
        for (; !sounding.empty() && sounding.back().end <= now; sounding.pop_back())
            settle(sounding.back());
        if (sounding.empty())
            continue;
        struck& d = sounding.back();
        std::int64_t until = i < drums.size() ? std::min<std::int64_t>(d.end, drums[i].start) : d.end;
        const placed_note& n = drums[d.note];
        const drum::shape& shape = drum::shapes[drum::row_of_key[n.key]];
        for (std::int64_t at = now; at < until;) {
            auto step = static_cast<int>((at - n.start) / shape.step_ticks);
            std::int64_t step_end = std::min(n.start + (step + 1) * std::int64_t{shape.step_ticks}, until);
            // the noise setting's key compared as a count: a drum going on at one setting and level is one note
            noise.put(std::uint64_t{d.note} * drum::max_steps + static_cast<unsigned>(step), &shaped[d.note],
                      1u + shaped[d.note].key, at, step_end, fall_attenuation(shape, n.attenuation, step));
            at = step_end;
        }
        d.heard_to = until;
        now = until;
    }
    std::vector<placed_note> parts = noise.finish();  // while the shaped notes it copies are there
    return {std::move(parts), noise.bytes()};
}

}  // namespace sndimport
