// A game's folder: its directories, its VOL files and the resources in them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <utility>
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

// The interpreter's version a WinAGI game file (.wag) names, where it is one
// sndrender::player_of takes (not "pc"), else empty.  In text form (a line
// "[General]" or an "Interpreter" key): the value of the key Interpreter,
// any case, quoted or not, the one in [General] first.  Otherwise, as the
// older binary form stores it: the first "2.917" or "3.002.149" (first
// digit 2 or 3) with no digit or point just before or after it.
std::string wag_interpreter_find(const std::vector<std::uint8_t>& bytes);
inline constexpr char wag_ending[] = ".wag";                   // any case
inline constexpr std::size_t wag_read_bytes = std::size_t{64} << 10;  // of a .wag, at most

class game_folder {
public:
    // The game in folder, its files' names matched in any case: version 2
    // with SNDDIR (and LOGDIR, PICDIR, VIEWDIR where present), version 3
    // with one file whose name ends in DIR (not a hidden one, as the
    // temporaries are).  Prints "main(): no game in the folder: ..." (or
    // what is wrong with a directory) and throws run_error when there is
    // none.
    static game_folder open(const std::filesystem::path& folder);

    int version() const { return version_; }
    // The interpreter's version as its data file gives it ("2.917",
    // "3.002.149"); where none does, as the folder's one WinAGI game file
    // names it (wag_interpreter_find); empty when neither does, or the
    // folder holds more than one .wag.
    const std::string& interpreter() const { return interpreter_; }
    // The file that version came from, named as in the folder
    // ("AGIDATA.OVL", "KQ1.wag"); empty when it is unknown.
    const std::string& interpreter_source() const { return interpreter_source_; }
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

    // Stores data as sound n, growing the directory with empty entries;
    // version 3 data is stored as it is.  The record goes in place at the
    // end of the highest-numbered VOL file there is within the version's
    // reach (version 2: VOL.4, version 3: VOL.15), over whatever no entry
    // names there, while its offset stays at most max_start, else into a
    // new VOL file with the next number; the VOL file is
    // flushed to disk, then the directory replaced through a temporary,
    // so that a cut at any moment leaves the old sound or the new.  Where
    // it does not fit, or an entry names a VOL file past the version's
    // reach, the game is rebuilt with the new record in it.  Prints
    // "main(): ..." and throws run_error, the game as it was, when a write
    // fails (with the reason: "unable to write \"VOL.0\": No space left on
    // device") or even the rebuilt game has no room.  A file (or the
    // folder) that may not be written is refused before anything is
    // written.  The caller holds a game_lock from before it opened the
    // game and has checked that no entry is damaged.
    void sound_put(int n, const std::vector<std::uint8_t>& data, bool verbose);
    // Empties sound n's entry: only the directory is written.
    void sound_delete(int n, bool verbose);

    // What the VOL files hold: the bytes of the records the entries name
    // (header and data, a record named twice counted once) and the rest.
    struct vol_use {
        std::uintmax_t held;     // bytes
        std::uintmax_t unnamed;  // bytes
    };
    vol_use use();

    // Rewrites the VOL files with only the records the directories name,
    // of every kind, each byte for byte but the VOL number in its header,
    // packed from VOL.0 on in their old order, and the directories
    // pointing at them, all at once (staged_change); VOL files left with
    // nothing are removed.  verbose prints the VOL files' bytes before and
    // after.  The caller holds a game_lock and has checked that no entry
    // is damaged.
    void rebuild(bool verbose);

    // The name of VOL file v as it stands in the folder, or as it is made.
    std::string vol_name(int v) const;

private:
    // A record some entries name: its header and stored data, as the VOL
    // file holds them.
    struct record {
        int vol;
        std::size_t offset;
        std::size_t size;                 // bytes: header and stored data
        std::vector<std::uint8_t> bytes;  // those bytes, where asked for
        std::vector<std::pair<int, int>> named_by;  // {kind, number}
    };
    const std::vector<std::uint8_t>* vol_bytes(int v);
    std::string directory_name() const;  // the file that holds the sound directory
    void directory_write(const std::vector<std::uint8_t>& entries, bool verbose);
    std::vector<std::uint8_t>& sound_entries() { return entries_[static_cast<int>(game::kind::sound)]; }
    std::size_t header_bytes() const;
    // A record of data as VOL file vol holds it: the header, then data.
    std::vector<std::uint8_t> record_of(const std::vector<std::uint8_t>& data, int vol) const;
    std::vector<record> records(bool with_bytes = false);
    // Writes record in place at offset of VOL file vol, flushed, then
    // points sound n at it.
    void record_store(int n, int vol, std::size_t offset, const std::vector<std::uint8_t>& record, bool verbose);
    // The rebuild with sound n's record (when given) in it; false, nothing
    // written, where it does not fit, free then the bytes left.
    bool rebuild_with(int n, const std::vector<std::uint8_t>* data, bool verbose, std::uintmax_t& free);
    std::uintmax_t vol_bytes_total();

    int version_ = 2;
    std::filesystem::path folder_;
    std::string prefix_;  // version 3: the directory's name less "DIR"
    std::array<std::string, game::kinds> directory_names_;  // version 2: as found; empty when missing
    std::string interpreter_;
    std::string interpreter_source_;
    std::string directory_name_;  // version 3
    std::vector<std::uint8_t> directory_;  // version 3: the whole file
    std::array<std::size_t, game::kinds> section_starts_{};  // version 3: bytes into the directory
    std::array<std::vector<std::uint8_t>, game::kinds> entries_;  // each directory's entries, 3 bytes each
    std::size_t sound_section_ = 0;  // version 3: where the sound section starts
    std::map<int, std::string> vol_files_;  // VOL number -> name as found
    std::map<int, std::vector<std::uint8_t>> vols_;  // loaded VOL files
};

}  // namespace sndgame
