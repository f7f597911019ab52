// Constants of the VGM register log (version 1.51) for an SN76489, and
// of the RIFF WAVE file the renderer writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/sound_format.h"

namespace vgm {

// Header: 0x40 bytes; every offset field counts from its own position.
inline constexpr int header_bytes = 0x40;
inline constexpr int field_ident = 0x00;          // "Vgm "
inline constexpr char ident[] = "Vgm ";         // 4 bytes, no terminator in the file
inline constexpr int field_eof = 0x04;            // 32 bits: file size - 4
inline constexpr int field_version = 0x08;        // 32 bits, BCD
inline constexpr int field_sn76489_clock = 0x0C;  // 32 bits, Hz
inline constexpr int field_gd3 = 0x14;            // 32 bits: GD3 tag offset
inline constexpr int field_total_samples = 0x18;  // 32 bits, samples at 44100 Hz
inline constexpr int field_loop = 0x1C;           // 32 bits: loop point offset, 0 for none
inline constexpr int field_rate = 0x24;           // 32 bits, Hz of the original's timer
inline constexpr int field_feedback = 0x28;       // 16 bits: noise feedback taps
inline constexpr int field_shift_width = 0x2A;    // 8 bits: noise shift register width
inline constexpr int field_sn_flags = 0x2B;       // 8 bits
inline constexpr int field_data = 0x34;           // 32 bits: command data offset

inline constexpr std::uint32_t version_151 = 0x00000151;
inline constexpr std::uint32_t version_110 = 0x00000110;  // the first with the noise fields
inline constexpr std::uint32_t version_150 = 0x00000150;  // the first with the data offset
inline constexpr int data_before_150 = 0x40;              // where the data starts before 1.50 (or at 0)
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

// The clock field: bit 30 set for a second chip of the kind, bit 31 for
// the T6W28 variant; the clock in Hz below them.
inline constexpr std::uint32_t clock_dual = 1u << 30;
inline constexpr std::uint32_t clock_variant = 1u << 31;
inline constexpr std::uint32_t clock_mask = clock_dual - 1;

// Commands.
inline constexpr std::uint8_t cmd_psg_write = 0x50;  // 0x50 dd: one register byte
inline constexpr std::uint8_t cmd_wait = 0x61;       // 0x61 nn nn: wait nnnn samples
inline constexpr std::uint8_t cmd_wait_tick = 0x62;  // wait 735 samples, 1/60 s
inline constexpr std::uint8_t cmd_end = 0x66;
inline constexpr std::uint32_t max_wait = 0xFFFF;  // samples in one 0x61 command

// Read back from other files as well:
inline constexpr std::uint8_t cmd_wait_pal_tick = 0x63;   // wait 882 samples, 1/50 s
inline constexpr std::uint32_t samples_per_pal_tick = 882;
inline constexpr std::uint8_t cmd_short_wait = 0x70;      // 0x70..0x7F: wait n+1 samples
inline constexpr std::uint8_t cmd_dac_wait = 0x80;        // 0x80..0x8F: another chip's write, then wait n
inline constexpr std::uint8_t cmd_second_psg_write = 0x30;  // 0x30 dd: the second SN76489
inline constexpr std::uint8_t cmd_stereo = 0x4F;          // 0x4F dd: Game Gear stereo mask
inline constexpr std::uint8_t cmd_data_block = 0x67;      // 0x67 0x66 tt ssssssss, then s bytes
inline constexpr int data_block_header_bytes = 6;         // after the command byte
inline constexpr std::uint8_t data_block_mark = 0x66;
// The bytes after the command byte of other chips' commands, by command;
// 0 where the byte is no command of this kind.
constexpr int other_chip_operands(std::uint8_t c)
{
    if (c >= 0x31 && c <= 0x3F)
        return 1;
    if ((c >= 0x40 && c <= 0x4E) || (c >= 0x51 && c <= 0x5F) || (c >= 0xA0 && c <= 0xBF))
        return 2;
    if (c >= 0xC0 && c <= 0xDF)
        return 3;
    if (c >= 0xE0)
        return 4;
    if (c == 0x68)
        return 11;  // PCM RAM write
    constexpr int dac_stream[] = {4, 4, 5, 10, 1, 4};  // 0x90..0x95: DAC stream control
    if (c >= 0x90 && c <= 0x95)
        return dac_stream[c - 0x90];
    return 0;
}
static_assert(other_chip_operands(0x50) == 0 && other_chip_operands(0x4F) == 0 && other_chip_operands(0xFF) == 4);

// gzip, as a .vgz file is: its first two bytes.
inline constexpr std::uint8_t gzip_id1 = 0x1F;
inline constexpr std::uint8_t gzip_id2 = 0x8B;
inline constexpr std::size_t max_expanded_bytes = std::size_t{64} << 20;  // a .vgz expands to at most this

inline constexpr std::uint32_t sample_rate = 44100;  // Hz: every VGM counts in these
inline constexpr std::uint32_t samples_per_tick = 735;
static_assert(sample_rate / sound::ticks_per_second == samples_per_tick);

// GD3 tag: "Gd3 ", version, byte length of what follows, then eleven
// UTF-16LE strings, each ended by a 0 word; the track name (English) first.
inline constexpr std::uint32_t gd3_version = 0x00000100;
inline constexpr int gd3_strings = 11;
inline constexpr int gd3_header_bytes = 12;
inline constexpr int gd3_title = 0;   // the strings' order: track, game, system, author in English
inline constexpr int gd3_game = 2;    // and Japanese, then date, ripper and notes
inline constexpr int gd3_author = 6;

}  // namespace vgm

namespace wav {

// Canonical RIFF WAVE header of 16-bit PCM: 44 bytes before the samples.
inline constexpr int header_bytes = 44;
inline constexpr char riff_id[] = "RIFF";  // at 0, 4 bytes
inline constexpr int field_form = 8;
inline constexpr char wave_id[] = "WAVE";  // at field_form, 4 bytes
inline constexpr std::uint16_t format_pcm = 1;
inline constexpr std::uint16_t bits_per_sample = 16;
inline constexpr std::uint16_t channels = 1;  // mono
inline constexpr std::uint16_t frame_bytes = channels * bits_per_sample / 8;
inline constexpr std::uint32_t max_data_bytes = 0xFFFFFFFF - (header_bytes - 8);  // RIFF size is 32 bits

}  // namespace wav
