// A sound as the studio's page holds it, in JSON: {"channels": [[note, ...]
// x 4]}, a tone note {"ticks": 12, "count": 254, "att": 0}, a noise note
// {"ticks": 12, "white": true, "rate": 3, "att": 0}.  A note whose five
// stored bytes are not what sndpack packs of its fields (bits the compiler
// never writes, a register byte that is no latch, a noise note's byte 2
// not 0) carries them too, as lowercase hex: "raw": "ae000000ff".
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/error.h"
#include "sound/object_read.h"

namespace sndstudio {

// A request the studio refuses: the HTTP status and the text that says why.
struct refusal : std::runtime_error {
    refusal(int status, const std::string& text) : std::runtime_error(text), status(status) {}
    int status;
};

// What a tool's error said, without the function's name and the line end:
// "the game is damaged, nothing changed: ...".
std::string said(const run_error& e);

// The sound of the object's bytes, each note's raw where it has one.  An
// object that does not fit its own header throws run_error, as
// sound::object_read does.
nlohmann::json sound_json(std::span<const std::uint8_t> object);

// The object's bytes: the header, then channels 1 to 4 back to back, each
// its notes and its end mark.  A note is its raw's five bytes where they
// read (as sndunpack reads them) as the note's fields, else its fields
// packed as sndpack packs them.  Throws refusal 400 with what is wrong for
// a sound that does not fit its fields (ticks 0 to 65534, count 0 to 1023,
// att 0 to 15, rate 0 to 3, raw ten hex digits) or whose channel would
// start past byte 65535.
std::vector<std::uint8_t> sound_object_of(const nlohmann::json& sound);

// stored, byte for byte, where packed is what sound_object_of makes of
// sound_json(stored): the sound got and sent back unchanged keeps its
// layout (channels in any order or apart, bytes past an end mark) and
// every bit.  Otherwise packed; so too where stored does not fit its own
// header.
std::vector<std::uint8_t> layout_kept(std::vector<std::uint8_t> packed, std::span<const std::uint8_t> stored);

}  // namespace sndstudio
