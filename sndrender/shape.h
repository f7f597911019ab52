// Each channel's attenuation tick by tick as an interpreter plays a
// sound, as runs: what the chip is told, without the chip.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "format/sound_format.h"
#include "sndrender/player.h"
#include "sound/object_read.h"

namespace sndrender {

// From tick on, the channel plays attenuation (0..15, 15 silent) until the
// next run starts.
struct attenuation_run {
    std::int64_t tick = 0;
    int attenuation = sound::silent;

    bool operator==(const attenuation_run&) const = default;
};

// Channel k's runs at index k - 1, as vgm_write has the chip play them
// shaped by shaping: the first at tick 0, no two in a row alike, the last
// lasting to the channel's end mark (channel_ticks); none for a channel of
// no ticks.  A channel the interpreter does not play is one run of 15.
std::array<std::vector<attenuation_run>, sound::channel_count> shape_of(const sound::sound_object& object,
                                                                        const player& shaping);

}  // namespace sndrender
