// VGM register logs: a reader that knows nothing of what the writes mean.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "format/vgm_format.h"

namespace vgm {

// A file that breaks the format prints "main(): invalid VGM file: <what>
// at byte <offset>" and throws run_error, where the fault is met.  Every
// read stays inside the bytes given.

// The header's fields that say how to read and play the commands.
struct file_layout {
    std::uint32_t version;       // BCD: 0x151 for 1.51
    std::uint32_t clock;         // Hz of the SN76489, its flag bits masked off; 0 for none
    bool dual;                   // a second SN76489 (its writes are 0x30 dd)
    bool variant;                // the T6W28
    std::uint32_t rate;          // Hz of the recording's timer, 0 when not given
    std::optional<std::uint16_t> feedback;  // noise taps, from version 1.10
    std::optional<std::uint8_t> shift_width;  // bits of the noise register, from version 1.10
    std::size_t data;            // bytes: where the commands start
    std::size_t end;             // bytes: where they must end (the GD3 tag or the file's end)
    std::size_t loop;            // bytes: where the loop starts, 0 for none
    // The GD3 tag's strings as UTF-8, empty when the file has none (or
    // one that does not check out).
    std::array<std::string, gd3_strings> tags;
};
file_layout layout_read(std::span<const std::uint8_t> bytes);

// What the commands hold besides the writes to the first SN76489.
struct stream_summary {
    std::uint64_t end_sample = 0;             // samples at 44100 Hz: where the commands end
    std::optional<std::uint64_t> loop_sample;  // where the loop point lies among them
    std::uint64_t other_chip_writes = 0;      // commands for chips of other kinds
    std::uint64_t second_chip_writes = 0;     // 0x30 dd
    std::uint64_t stereo_writes = 0;          // 0x4F dd
    std::uint64_t data_blocks = 0;            // 0x67 blocks, skipped by their size
};

// Reads the commands from layout.data until the end command or layout.end,
// calling write(sample, byte) for each write to the first SN76489, in order.
stream_summary commands_read(std::span<const std::uint8_t> bytes, const file_layout& layout,
                             const std::function<void(std::uint64_t sample, std::uint8_t value)>& write);

}  // namespace vgm
