/*
 * Turns a pitch into its count by octave shifts or a clamp, keeping flags of what was done so that
 * cached pitches are still logged for each note.
 */
#include "sndimport/counts.h"

#include "sound/pitch.h"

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
    double hertz = sound::hertz_of_key(pitch);
    long count = sound::count_near(hertz);
    constexpr long lowest = sound::count_mask + 1;  // 1024: the chip's count of 0
    // Doubling hertz halves the count: 1500 becomes 750.
    for (e.raised = count > lowest; count > lowest;)
        count = sound::count_near(hertz *= 2);
    auto off = [&hertz](long c) {  // cents between the count's tone (c at least 1) and the pitch
        return std::abs(sound::cents_between(sound::hertz_of(static_cast<unsigned>(c)), hertz));
    };
    // Testing count < 1 first keeps 0 out of off(), which sees hertz as halved here; larger counts
    // round more finely, so the loop ends.
    while (lowering_ && (count < 1 || off(count) > max_cents_off)) {
        e.lowered = true;
        count = sound::count_near(hertz /= 2);
    }
    // Only without lowering can count still be 0 here.
    if ((e.held = count < 1))
        count = 1;
    e.count = static_cast<unsigned>(count == lowest ? 0 : count);
    return e;
}

}  // namespace sndimport
