#include "sndimport/counts.h"

#include "format/sound_midi.h"

namespace sndimport {

void count_cache::logged(const entry& e, const placed_note& note, change_log& log)
{
    if (e.raised)
        log.record(change::raised, note);
    if (e.held)
        log.record(change::held_high, note);
    if (e.lowered)
        log.record(change::lowered, note);
}

count_cache::entry count_cache::entry_of(double pitch) const
{
    entry e{pitch, 0, false, false, false};
    double hertz = midi::a4_hertz * std::exp2((pitch - midi::a4_key) / 12);
    long count = std::lround(sound::frequency_constant / hertz);
    constexpr long lowest = sound::count_mask + 1;  // 1024: the chip's count of 0
    for (e.raised = count > lowest; count > lowest;)
        count = std::lround(sound::frequency_constant / (hertz *= 2));
    auto off = [&hertz](long c) {  // cents between the count's tone and the pitch
        return std::abs(1200 * std::log2(sound::frequency_constant / static_cast<double>(c) / hertz));
    };
    while (lowering_ && (count < 1 || off(count) > max_cents_off)) {
        e.lowered = true;
        count = std::lround(sound::frequency_constant / (hertz /= 2));
    }
    if ((e.held = count < 1))
        count = 1;
    e.count = static_cast<unsigned>(count == lowest ? 0 : count);
    return e;
}

}  // namespace sndimport
