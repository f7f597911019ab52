// What the game's readers and writers share: a directory entry's bytes,
// and the checked, flushed writes of the game's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "format/game_format.h"
#include "lib/output_file.h"
#include "sndgame/game.h"

namespace sndgame {

// entry: VVVV PPPP  PPPP PPPP  PPPP PPPP
inline resource_entry entry_decode(const std::uint8_t* p)
{
    std::uint32_t value = static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    std::uint32_t offset = value & game::offset_mask;
    return {offset == game::no_offset, static_cast<int>(value >> game::vol_shift), offset};
}

inline void entry_encode(std::uint8_t* p, const resource_entry& e)
{
    std::uint32_t value = e.empty ? 0xFFFFFF : static_cast<std::uint32_t>(e.vol) << game::vol_shift | e.offset;
    p[0] = static_cast<std::uint8_t>(value >> 16);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value);
}

// Writes size bytes of data at offset of fd, whole; false, errno set
// (ENOSPC where the file system takes no more), when a write fails.
bool written_at(int fd, const std::uint8_t* data, std::size_t size, std::size_t offset);

// Writes bytes over path through a temporary flushed to disk before its
// rename, and the folder after; "main(): unable to write \"PATH\":
// REASON" and run_error when that fails.
void durable_save(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Refuses, before anything is written, a change whose file (or, for a
// file to be made, whose folder) may not be written: the temporaries
// that replace files are made in the folder too.
void writable_check(const std::filesystem::path& folder, const std::filesystem::path& file);

}  // namespace sndgame
