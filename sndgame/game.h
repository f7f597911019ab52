// A game's folder: its directories, its VOL files and the resources in them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "format/game_format.h"

namespace sndgame {

struct resource_entry {
    bool empty;            // FF FF FF: no such resource
    int vol;               // 0..15
    std::uint32_t offset;  // bytes into the VOL file, 20 bits
};

struct resource {
    int vol;
    std::uint32_t offset;
    std::size_t stored;    // bytes in the VOL file after the header
    std::size_t expanded;  // bytes of the data
    bool picture;          // version 3: the header's picture bit
    std::vector<std::uint8_t> data;  // expanded (a picture: as stored)
    std::string fault;     // what is wrong with it, empty when it reads whole
};

// The version that follows the first "Version " in bytes that has the
// form "2.917" or "3.002.149"; empty when none does.
std::string interpreter_version_find(const std::vector<std::uint8_t>& bytes);

class game_folder {
public:
    // The game in folder, its files' names matched in any case: version 2
    // with SNDDIR (and LOGDIR, PICDIR, VIEWDIR where present), version 3
    // with one file whose name ends in DIR.  Prints "main(): no game in
    // the folder: ..." (or what is wrong with a directory) and throws
    // run_error when there is none.
    static game_folder open(const std::filesystem::path& folder);

    int version() const { return version_; }
    // The interpreter's version as its data file gives it ("2.917",
    // "3.002.149"), or empty when the folder holds no such file or text.
    const std::string& interpreter() const { return interpreter_; }
    const std::filesystem::path& folder() const { return folder_; }
    // Entries in the directory of kind k.
    int count(game::kind k) const;
    resource_entry entry(game::kind k, int n) const;
    // The resource an entry points at, read and checked; its fault says
    // what is wrong (a missing VOL file, a header that does not check
    // out, data past the file's end, damaged LZW data).
    resource resource_read(const resource_entry& e, bool expand = true);
    // Every entry of every directory whose resource does not check out
    // (its data not expanded), in directory order: {kind, number, "view
    // 12: ..."}.
    struct damaged_entry {
        game::kind kind;
        int number;
        std::string text;
    };
    std::vector<damaged_entry> damage();

    // Appends data as a resource to a VOL file (the highest-numbered one
    // while the new offset stays below FFFFF, else a new one) and points
    // sound n at it, growing the directory with empty entries; version 3
    // data is stored as it is.  Then empties sound n's entry.  Each writes
    // the VOL file and then the directory through a temporary file that is
    // flushed to disk before its rename, and the folder after; prints
    // "main(): ..." and throws run_error when that fails, or when every VOL
    // number is taken.  A file (or the folder) that may not be written is
    // refused before anything is written.  The caller holds a game_lock
    // from before it opened the game.
    void sound_put(int n, const std::vector<std::uint8_t>& data, bool verbose);
    void sound_delete(int n, bool verbose);

    // The name of VOL file v as it stands in the folder, or as it is made.
    std::string vol_name(int v) const;

private:
    const std::vector<std::uint8_t>* vol_bytes(int v);
    std::string directory_name() const;  // the file that holds the sound directory
    void directory_write(const std::vector<std::uint8_t>& entries, bool verbose);
    std::vector<std::uint8_t>& sound_entries() { return entries_[static_cast<int>(game::kind::sound)]; }

    int version_ = 2;
    std::filesystem::path folder_;
    std::string prefix_;  // version 3: the directory's name less "DIR"
    std::array<std::string, game::kinds> directory_names_;  // version 2: as found; empty when missing
    std::string interpreter_;
    std::string directory_name_;  // version 3
    std::vector<std::uint8_t> directory_;  // version 3: the whole file
    std::array<std::vector<std::uint8_t>, game::kinds> entries_;  // each directory's entries, 3 bytes each
    std::size_t sound_section_ = 0;  // version 3: where the sound section starts
    std::map<int, std::string> vol_files_;  // VOL number -> name as found
    std::map<int, std::vector<std::uint8_t>> vols_;  // loaded VOL files
};

}  // namespace sndgame
