// ScummVM, the interpreter players use (Debian's /usr/games/scummvm), run
// headless on games built for tests: a stand-in game it takes for a
// fan-made AGI game and plays a sound in as it starts, and the audio it
// plays.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/game_builder.h"

namespace scummvm {

inline constexpr const char* program = "/usr/games/scummvm";
inline constexpr const char* missing = "ScummVM is not installed (/usr/games/scummvm): apt-get install scummvm";
inline constexpr std::uint32_t rate = 44100;  // Hz: the output rate it is run at
inline constexpr int channels = 2;            // its output is 16-bit stereo, left first

}  // namespace scummvm

// Logic 0 of a game that plays sound `sound` once as it starts (22 bytes;
// scummvm.cpp lays them out).
std::vector<std::uint8_t> logic_playing(int sound);

// A game of version 2 or 3 (files XYDIR, XYVOL.n) holding that logic as
// logic 0 in VOL.vol and `object` as sound `sound` after it, to which a
// test adds whatever else it lays out.
game_builder playable_game(int version, int sound, const std::vector<std::uint8_t>& object, int vol = 0);

// Writes g in folder with the two other files ScummVM needs to take it
// for an AGI game: a WORDS.TOK of no words and an OBJECT of no objects.
void playable_game_write(const game_builder& g, const std::filesystem::path& folder);

struct scummvm_play {
    std::string printed;      // its standard output, then its standard error
    std::string game_id;      // the game it detected ("agi-fanmade"); empty when it found none
    std::string description;  // as it runs it: "Fanmade AGI game (Unknown v2 Game/DOS)"
    std::string interpreter;  // the version it emulates: "2.917"
    // Left and right from the first frame that is not silence, the sound's
    // first sample: seconds of them, or fewer where it ended or 30 seconds
    // passed first.
    std::vector<std::int16_t> samples;
    std::string folder_changed;  // what it changed in the game's folder; empty when it is byte for byte as before
    int crashes = 0;             // runs it crashed in, each run again
};

// Runs ScummVM on the game in folder, without a screen or a sound card:
// its audio written to a file as fast as it plays, its HOME and XDG folders
// in a scratch folder of its own, removed after. Stops it once the file
// holds seconds of sound past the sound's first sample. A run that ScummVM
// crashes in (by a signal of its own: it does, now and then) is run again,
// four runs at most.
scummvm_play scummvm_play_game(const std::filesystem::path& folder, double seconds);
