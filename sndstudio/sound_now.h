// What a source's change reads first, and how it makes the change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sndstudio/guards.h"
#include "sndstudio/sound_json.h"

namespace sndstudio {

// A sound of the source as it is now.
struct sound_now {
    bool taken = false;                              // its entry is not empty
    std::optional<std::vector<std::uint8_t>> bytes;  // as stored, where they read
    std::string trouble;  // why GET serves none of it ("no sound 3 in the game"), or empty

    std::string etag() const { return bytes ? etag_of(*bytes) : ""; }
    // The packed sound, or the stored bytes where it is the one GET gives now.
    std::vector<std::uint8_t> kept(std::vector<std::uint8_t> packed) const
    {
        return trouble.empty() && bytes ? layout_kept(std::move(packed), *bytes) : packed;
    }
};

// Makes the change; what stops it (the game held by another program,
// damaged, not writable) is the game's or file's state: refusal 409.
template <typename Change>
void change_make(Change change)
{
    try {
        change();
    } catch (const run_error& e) {
        throw refusal(409, said(e));
    }
}

}  // namespace sndstudio
