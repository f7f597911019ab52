// Reading a VGM file of the SN76489 tick by tick, as the chip plays it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct vgm_ticks {
    // Each channel's attenuation in each tick: the last written in it.
    std::array<std::vector<int>, 4> attenuation;
    // Each channel's frequency register in each tick (a tone's 10-bit count,
    // the noise's mode), -1 until it is written.
    std::array<std::vector<int>, 4> pitch;
    std::array<int, 4> pitches{};  // each channel's frequency latches
    std::uint32_t samples = 0;     // what the log's waits add up to, at 44,100 Hz
};

// The log from its data offset to its end command, 735 samples a tick; a
// command other than a write, a wait or the end is a test failure.
vgm_ticks vgm_ticks_read(const std::string& vgm);

// The 32-bit little-endian value at bytes[at].
std::uint32_t le32(const std::string& bytes, std::size_t at);
