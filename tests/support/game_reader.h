// A game's resources read by the tests alone, from its files and the
// layout in format/game_format.h: for each kind and number the entry and
// the record it names.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct game_record {
    int vol = 0;                       // the entry's VOL number
    std::uint32_t offset = 0;          // the entry's offset
    std::vector<std::uint8_t> header;  // as stored: 5 bytes (version 2) or 7 (version 3)
    std::vector<std::uint8_t> stored;  // the bytes the header's stored length counts
    bool operator==(const game_record&) const = default;
};

// What the directories name: two games are the same game when these are.
struct game_contents {
    int version = 0;                                      // 2 or 3; 0 when the folder holds no game
    std::array<int, 4> entries{};                         // entries of each kind's directory
    std::map<std::pair<int, int>, game_record> records;  // {kind, number}: every entry not empty
    std::string fault;  // every entry that does not read ("view 4: VOL.3 is missing; ..."); empty when all do
    bool operator==(const game_contents&) const = default;
};

// The game in folder, its files' names matched in any case: version 2
// (SNDDIR, and LOGDIR, PICDIR, VIEWDIR where present, VOL.n) or version 3
// (one file named PREFIXDIR, PREFIXVOL.n).  Hidden files are never read.
game_contents game_read(const std::filesystem::path& folder);

// The sizes of the game's VOL files in folder, by number.
std::map<int, std::uintmax_t> vol_sizes(const std::filesystem::path& folder);

// r's header with its VOL number cleared (version 3: the low four bits of
// its byte, the picture bit kept), then its stored bytes.
std::vector<std::uint8_t> record_but_vol(int version, const game_record& r);

// A line for each record ("sound 3: VOL.1 at 0x00123, 205 bytes"), then
// the fault: for failure messages.
std::string game_text(const game_contents& g);
