// Checking and decoding a sound object: the one reader of its layout.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/sound_format.h"
#include "sound/note.h"

namespace sound {

struct object_channel {
    std::uint16_t offset;  // bytes from the start of the object
    std::vector<note> notes;  // durations never end_mark
};

// Ticks from the channel's first note to its end mark.
std::int64_t channel_ticks(const object_channel& channel);

// Channels 1..3 (tone) and 4 (noise), in header order.
using sound_object = std::array<object_channel, channel_count>;

// Channel k's (1..4) note of the five bytes at in, whatever they hold
// (a duration of end_mark too).  The command bits are not looked at.
note note_read(const std::uint8_t* in, int k);

// Decodes every channel of the object from its header offset up to its end
// mark.  The command bits of the register bytes are not looked at.  An
// object that does not fit its own header prints the first fault found
// ("main(): input is too short for a sound object", "channel N starts past
// the end of the input", "channel N has no end mark"; channels in order,
// each wholly) and throws run_error.  Every read stays inside data.
sound_object object_read(std::span<const std::uint8_t> data);

// The same decoding without a word: fault is set to the first fault's
// text ("channel 2 has no end mark"), or left empty.
sound_object object_decode(std::span<const std::uint8_t> data, std::string& fault);

// The object file's bytes; "main(): unable to open input" and run_error
// when it cannot be loaded.
std::vector<std::uint8_t> object_load(const char* path);

}  // namespace sound
