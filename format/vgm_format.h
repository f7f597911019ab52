// Constants of the VGM register log (version 1.51) for an SN76489, and
// of the RIFF WAVE file the renderer writes.
#pragma once

#include <cstdint>

#include "format/sound_format.h"

namespace vgm {

// Header: 0x40 bytes; every offset field counts from its own position.
inline constexpr int header_bytes = 0x40;
inline constexpr int field_ident = 0x00;          // "Vgm "
inline constexpr int field_eof = 0x04;            // 32 bits: file size - 4
inline constexpr int field_version = 0x08;        // 32 bits, BCD
inline constexpr int field_sn76489_clock = 0x0C;  // 32 bits, Hz
inline constexpr int field_gd3 = 0x14;            // 32 bits: GD3 tag offset
inline constexpr int field_total_samples = 0x18;  // 32 bits, samples at 44100 Hz
inline constexpr int field_rate = 0x24;           // 32 bits, Hz of the original's timer
inline constexpr int field_feedback = 0x28;       // 16 bits: noise feedback taps
inline constexpr int field_shift_width = 0x2A;    // 8 bits: noise shift register width
inline constexpr int field_sn_flags = 0x2B;       // 8 bits
inline constexpr int field_data = 0x34;           // 32 bits: command data offset

inline constexpr std::uint32_t version_151 = 0x00000151;
inline constexpr std::uint32_t data_relative = header_bytes - field_data;  // data right after the header
static_assert(data_relative == 0x0C);

// The SN76489 variant of the PCjr and Tandy 1000: NTSC colour clock, a
// 16-bit shift register with taps 0x0006, and a frequency count of 0
// sounding as 0x400.
inline constexpr std::uint32_t sn76489_clock = 3579545;  // Hz
inline constexpr std::uint16_t feedback_pcjr = 0x0006;
inline constexpr std::uint8_t shift_width_pcjr = 16;     // bits
inline constexpr std::uint8_t flag_zero_is_0x400 = 0x01;
static_assert(sn76489_clock / 32 == static_cast<std::uint32_t>(sound::frequency_constant));

// Commands.
inline constexpr std::uint8_t cmd_psg_write = 0x50;  // 0x50 dd: one register byte
inline constexpr std::uint8_t cmd_wait = 0x61;       // 0x61 nn nn: wait nnnn samples
inline constexpr std::uint8_t cmd_wait_tick = 0x62;  // wait 735 samples, 1/60 s
inline constexpr std::uint8_t cmd_end = 0x66;
inline constexpr std::uint32_t max_wait = 0xFFFF;  // samples in one 0x61 command

inline constexpr std::uint32_t sample_rate = 44100;  // Hz: every VGM counts in these
inline constexpr std::uint32_t samples_per_tick = 735;
static_assert(sample_rate / sound::ticks_per_second == samples_per_tick);

// GD3 tag: "Gd3 ", version, byte length of what follows, then eleven
// UTF-16LE strings, each ended by a 0 word; the track name (English) first.
inline constexpr std::uint32_t gd3_version = 0x00000100;
inline constexpr int gd3_strings = 11;

}  // namespace vgm

namespace wav {

// Canonical RIFF WAVE header of 16-bit PCM: 44 bytes before the samples.
inline constexpr int header_bytes = 44;
inline constexpr std::uint16_t format_pcm = 1;
inline constexpr std::uint16_t bits_per_sample = 16;
inline constexpr std::uint16_t channels = 1;  // mono
inline constexpr std::uint16_t frame_bytes = channels * bits_per_sample / 8;
inline constexpr std::uint32_t max_data_bytes = 0xFFFFFFFF - (header_bytes - 8);  // RIFF size is 32 bits

}  // namespace wav
