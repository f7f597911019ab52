/*
 * Works out when each channel's attenuation changes, by walking its notes and asking the player
 * for the level at each step. Runs that would repeat the level before them are merged, even across
 * notes.
 */
#include "sndrender/shape.h"

namespace sndrender {

std::array<std::vector<attenuation_run>, sound::channel_count> shape_of(const sound::sound_object& object,
                                                                        const player& shaping)
{
    std::array<std::vector<attenuation_run>, sound::channel_count> shapes;
    for (int k = 1; k <= sound::channel_count; k++) {
        std::vector<attenuation_run>& runs = shapes[k - 1];
        auto play = [&runs](std::int64_t tick, int attenuation) {
            if (runs.empty() || runs.back().attenuation != attenuation)
                runs.push_back({tick, attenuation});
        };
        const sound::object_channel& channel = object[k - 1];
        // Leaves the list empty, whereas a channel with ticks that the player does not sound gets
        // one silent run.
        if (sound::channel_ticks(channel) == 0)
            continue;
        if (!shaping.sounds(k)) {
            play(0, sound::silent);
            continue;
        }
        std::int64_t start = 0;  // ticks
        for (const sound::note& note : channel.notes) {
            if (note.duration == 0)
                continue;  // its write lasts no tick
            int n = note.attenuation & sound::attenuation_mask;
            play(start, shaping.attenuation(k, n, 0));
            // Offsets count from the note's start, and a change at or past its end is dropped. For
            // a note of 10 ticks starting at tick 20, a change at 4 gives a run at 24, and one at
            // 12 gives none.
            for (auto i = shaping.change_after(k, n, 0); i && *i < note.duration; i = shaping.change_after(k, n, *i))
                play(start + *i, shaping.attenuation(k, n, *i));
            start += note.duration;
        }
    }
    return shapes;
}

}  // namespace sndrender
