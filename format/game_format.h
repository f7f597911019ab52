// Constants of a game's resource files: the directories that say where
// each resource lies, the VOL files that hold them, and the LZW
// compression of version 3 games.
#pragma once

#include <cstddef>
#include <cstdint>

namespace game {

// --- Directory entries ---------------------------------------------------
//
// 3 bytes an entry, entry n for resource n:
//   VVVV PPPP  PPPP PPPP  PPPP PPPP
// V: the VOL file's number (top 4 bits of the first byte); P: the 20-bit
// offset of the resource in that VOL file, most significant first.
// The bytes FF FF FF (offset FFFFF) mean there is no such resource.
inline constexpr int entry_bytes = 3;
inline constexpr int max_resources = 256;       // entries a directory may hold
inline constexpr int vol_shift = 20;            // bits of the offset below the VOL number
inline constexpr std::uint32_t offset_mask = 0xFFFFF;
inline constexpr std::uint32_t no_offset = 0xFFFFF;  // an empty entry
inline constexpr int max_vol = 15;              // VOL.0 .. VOL.15: what the entry's 4 bits name
inline constexpr std::uint32_t max_start = no_offset - 1;  // bytes: the last offset a resource may start at
static_assert(offset_mask == (1u << vol_shift) - 1);
static_assert(max_vol == (1 << (8 * entry_bytes - vol_shift)) - 1);

// The VOL files each version's interpreter opens: version 2 only VOL.0 to
// VOL.4 (an entry naming VOL.5 to VOL.9 has it ask for a floppy disk, and
// past 9 it fails); version 3 every number an entry holds.
inline constexpr int v2_max_vol = 4;
inline constexpr int v3_max_vol = max_vol;
inline constexpr int max_vol_of(int version) { return version == 2 ? v2_max_vol : v3_max_vol; }
static_assert(v2_max_vol < v3_max_vol);

// --- Version 2: four directory files, VOL.0 .. VOL.4 ----------------------
//
// Resource header, 5 bytes: 12 34, the VOL number, the data's length
// (16-bit little-endian); the data follows.
inline constexpr std::uint8_t signature_0 = 0x12;
inline constexpr std::uint8_t signature_1 = 0x34;
inline constexpr int v2_header_bytes = 5;
inline constexpr int v2_header_vol = 2;
inline constexpr int v2_header_length = 3;
inline constexpr std::size_t max_resource_bytes = 0xFFFF;  // bytes: the header's 16-bit length

// --- Version 3: one directory file XYDIR, XYVOL.0 .. XYVOL.15 --------------
//
// The directory starts with four 16-bit little-endian offsets of its
// sections, logic, picture, view and sound, in that order; each section
// is a list of entries, the sound section running to the end of the file.
// Resource header, 7 bytes: 12 34, a byte p000 vvvv (p set for a picture,
// v the VOL number), the expanded length and the stored length (16-bit
// little-endian each).  Equal lengths: stored as it is; else (not a
// picture) LZW-compressed.
inline constexpr int v3_sections = 4;
inline constexpr int v3_section_offset_bytes = 2;
inline constexpr int v3_header_bytes = 7;
inline constexpr int v3_header_vol = 2;       // p000 vvvv
inline constexpr int v3_header_expanded = 3;
inline constexpr int v3_header_stored = 5;
inline constexpr std::uint8_t v3_picture_bit = 0x80;
inline constexpr std::uint8_t v3_vol_mask = 0x0F;

// The kinds of resource, in the order of version 3's sections.
enum class kind { logic, picture, view, sound };
inline constexpr int kinds = 4;
inline constexpr const char* kind_names[kinds] = {"logic", "picture", "view", "sound"};
inline constexpr const char* v2_directory_names[kinds] = {"LOGDIR", "PICDIR", "VIEWDIR", "SNDDIR"};

// --- LZW of version 3 ----------------------------------------------------
//
// Codes are read least significant bit first from consecutive bytes,
// starting at 9 bits.  0-255 are bytes, 256 starts over (the table back to
// its first free entry 258, codes back to 9 bits), 257 ends the data.
// Each code after the first since a start over defines the next entry:
// the previous code's string and the first byte of this code's string.
// Codes widen to n+1 bits just before entry 2^n - 1 is defined, never
// past 11 bits.
inline constexpr unsigned lzw_start_over = 256;
inline constexpr unsigned lzw_end = 257;
inline constexpr unsigned lzw_first_free = 258;
inline constexpr int lzw_min_bits = 9;
inline constexpr int lzw_max_bits = 11;
inline constexpr unsigned lzw_entries = 1u << lzw_max_bits;  // the table's size: codes 0..2047

// --- The interpreter ------------------------------------------------------
//
// The interpreter's data file (AGIDATA.OVL; version 3 games also have the
// interpreter itself, AGI) holds its version as text: "Version " and then
// "2.917" or "3.002.149" (a digit, a point, three digits, and maybe a
// point and three more).
inline constexpr const char* interpreter_files[] = {"AGIDATA.OVL", "AGI"};  // the second, version 3 only
inline constexpr char interpreter_version_mark[] = "Version ";
inline constexpr std::size_t interpreter_read_bytes = 1 << 20;  // of each file, at most

// The first 16-bit word of a sound for this sound chip: its first
// channel's offset, just past the header of four offsets.
inline constexpr std::uint16_t pcjr_sound_first_word = 8;

}  // namespace game
