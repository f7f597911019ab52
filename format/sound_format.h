// Constants of the AGI sound object (.aso) and sound script (.ass) formats.
#pragma once

#include <array>
#include <cstdint>

namespace sound {

// --- Object layout -------------------------------------------------------
//
// Header: four 16-bit little-endian offsets, one per channel, counted in
// bytes from the start of the object.  Each channel is a run of 5-byte
// notes closed by the end mark FF FF where the next duration would be.

inline constexpr int channel_count = 4;         // channels 1..3 tone, 4 noise
inline constexpr int tone_channel_count = 3;
inline constexpr int noise_channel = 4;         // channel number of the noise channel
inline constexpr int offset_bytes = 2;          // one header word
inline constexpr int header_bytes = channel_count * offset_bytes;  // bytes
inline constexpr int note_bytes = 5;            // bytes: duration word + 3 register bytes
inline constexpr int duration_bytes = 2;        // bytes, little-endian ticks
inline constexpr int end_mark_bytes = 2;        // bytes
inline constexpr std::uint16_t end_mark = 0xFFFF;
inline constexpr std::uint32_t max_offset = 0xFFFF;  // bytes: largest offset a header word holds
inline constexpr std::uint16_t max_duration = 0xFFFE;  // ticks: 0xFFFF reads as the end mark

static_assert(header_bytes == 8);
static_assert(note_bytes == duration_bytes + 3);
static_assert(max_duration + 1 == end_mark);

// Offsets within a note.
inline constexpr int note_duration = 0;   // 2 bytes, ticks, little-endian
inline constexpr int note_high = 2;       // tone: 00hh hhhh, frequency count bits 4-9; noise: 0
inline constexpr int note_latch = 3;      // latch byte: 1 cc 0 dddd
inline constexpr int note_volume = 4;     // latch byte: 1 cc 1 aaaa

// --- Register bytes (SN76489 latch layout) --------------------------------
//
// latch byte: 1 cc t dddd   cc = channel index 0..3, t = 0 frequency / 1 attenuation

// Command bytes by channel, frequency then attenuation: channel k's
// frequency command is entry 2(k-1), its attenuation command entry 2(k-1)+1.
inline constexpr std::array<std::uint8_t, 8> command = {
    0x80, 0x90,  // channel 1
    0xA0, 0xB0,  // channel 2
    0xC0, 0xD0,  // channel 3
    0xE0, 0xF0,  // channel 4 (noise)
};

constexpr std::uint8_t frequency_command(int channel) { return command[2 * (channel - 1)]; }
constexpr std::uint8_t attenuation_command(int channel) { return command[2 * (channel - 1) + 1]; }

static_assert(frequency_command(1) == 0x80 && attenuation_command(4) == 0xF0);
static_assert(frequency_command(3) == (0x80 | (2 << 5)));

inline constexpr std::uint8_t data_mask = 0x0F;        // latch data bits 0-3
inline constexpr std::uint8_t high_mask = 0x3F;        // second byte: count bits 4-9
inline constexpr int low_bits = 4;                     // count bits carried by the latch byte
inline constexpr std::uint16_t count_mask = 0x03FF;    // frequency count: 10 bits
inline constexpr std::uint8_t attenuation_mask = 0x0F; // attenuation: 4 bits, 15 = silent
inline constexpr std::uint8_t silent = 15;             // attenuation of a muted channel
inline constexpr std::uint8_t noise_white = 0x04;      // noise latch: 1110 0 w ss, w set = white
inline constexpr std::uint8_t noise_setting_mask = 0x03;  // ss: shift rate 0..3

// --- Units ---------------------------------------------------------------

// Tone frequency in hertz = frequency_constant / frequency count
// (the 3579545 Hz clock divided by 32).
inline constexpr double frequency_constant = 111860.0;  // Hz x count
inline constexpr int ticks_per_second = 60;              // one tick = 1/60 s

}  // namespace sound
