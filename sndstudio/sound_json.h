// A sound as the studio's page holds it, in JSON: {"channels": [[note, ...]
// x 4]}, a tone note {"ticks": 12, "count": 254, "att": 0}, a noise note
// {"ticks": 12, "white": true, "rate": 3, "att": 0}.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/error.h"
#include "sndunpack/object_read.h"

namespace sndstudio {

// A request the studio refuses: the HTTP status and the text that says why.
struct refusal : std::runtime_error {
    refusal(int status, const std::string& text) : std::runtime_error(text), status(status) {}
    int status;
};

// What a tool's error said, without the function's name and the line end:
// "the game is damaged, nothing changed: ...".
std::string said(const run_error& e);

nlohmann::json sound_json(const sndunpack::sound_object& object);

// The object's bytes, packed as sndpack packs them.  Throws refusal 400
// with what is wrong for a sound that does not fit its fields (ticks 0 to
// 65534, count 0 to 1023, att 0 to 15, rate 0 to 3) or whose channel would
// start past byte 65535.
std::vector<std::uint8_t> sound_object_of(const nlohmann::json& sound);

}  // namespace sndstudio
