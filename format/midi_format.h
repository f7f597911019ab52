// Constants of the Standard MIDI File.
#pragma once

#include <cstdint>

namespace midi {

// --- Standard MIDI File --------------------------------------------------
//
// Chunks: a 4-byte id, a 32-bit big-endian length, then the data.
// MThd data: format, track count, division, each 16-bit big-endian.
// MTrk data: events, each a variable-length delta time then the event.
// Variable-length numbers: 7 bits a byte, most significant first, bit 7
// set on every byte but the last; at most 4 bytes (28 bits).

inline constexpr int chunk_header_bytes = 8;  // id + length
inline constexpr char header_id[] = "MThd";    // the first chunk's id, the file's first 4 bytes
inline constexpr int header_data_bytes = 6;   // format, tracks, division
inline constexpr int max_vlq_bytes = 4;
inline constexpr std::uint32_t max_vlq = 0x0FFFFFFF;
static_assert(max_vlq == (1u << (7 * max_vlq_bytes)) - 1);

// Division: bit 15 clear, ticks a quarter note in bits 0-14; bit 15 set,
// SMPTE: bits 8-15 the negative frames a second (-24, -25, -29, -30),
// bits 0-7 ticks a frame.
inline constexpr std::uint16_t division_smpte = 0x8000;

// Status bytes: 1sss nnnn, sss the message, nnnn the channel 0..15.
inline constexpr std::uint8_t note_off = 0x80;      // key, velocity
inline constexpr std::uint8_t note_on = 0x90;       // key, velocity (0 = off)
inline constexpr std::uint8_t key_pressure = 0xA0;  // key, pressure
inline constexpr std::uint8_t controller = 0xB0;    // number, value
inline constexpr std::uint8_t program = 0xC0;       // program (one data byte)
inline constexpr std::uint8_t channel_pressure = 0xD0;  // pressure (one data byte)
inline constexpr std::uint8_t pitch_bend = 0xE0;    // 7 low bits, 7 high bits
inline constexpr std::uint8_t sysex = 0xF0;         // length, data
inline constexpr std::uint8_t sysex_escape = 0xF7;  // length, data
inline constexpr std::uint8_t meta = 0xFF;          // type, length, data
inline constexpr std::uint8_t message_mask = 0xF0;
inline constexpr std::uint8_t channel_mask = 0x0F;

// Data bytes a channel message takes, by its status.
constexpr int data_bytes(std::uint8_t status)
{
    std::uint8_t message = status & message_mask;
    return message == program || message == channel_pressure ? 1 : 2;
}

// Meta event types.
inline constexpr std::uint8_t meta_track_name = 0x03;
inline constexpr std::uint8_t meta_end_of_track = 0x2F;
inline constexpr std::uint8_t meta_tempo = 0x51;          // 24 bits: microseconds a quarter
inline constexpr std::uint8_t meta_time_signature = 0x58;  // nn dd cc bb

// Controllers.
inline constexpr std::uint8_t cc_data_entry = 6;
inline constexpr std::uint8_t cc_volume = 7;
inline constexpr std::uint8_t cc_expression = 11;
inline constexpr std::uint8_t cc_data_entry_fine = 38;
inline constexpr std::uint8_t cc_rpn_fine = 100;
inline constexpr std::uint8_t cc_rpn = 101;
inline constexpr std::uint8_t rpn_bend_range = 0;   // RPN 0 0: semitones, cents
inline constexpr std::uint8_t rpn_none = 127;       // RPN 127 127 closes the entry

inline constexpr int bend_centre = 8192;  // 14-bit bend, no change
inline constexpr int bend_max = 16383;
inline constexpr int default_bend_range = 2;  // semitones
inline constexpr int max_value = 127;     // a data byte
inline constexpr int drum_channel = 9;    // channel 10 as people count

inline constexpr int a4_key = 69;  // 440 Hz
inline constexpr double a4_hertz = 440.0;
inline constexpr std::uint32_t default_tempo = 500000;  // microseconds a quarter: 120 a minute

}  // namespace midi
