// What the game tool does with a game's sounds, for the tools above it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sndgame/game.h"
#include "sndunpack/object_read.h"

namespace sndgame {

// Whether data is a sound for this chip: its first word is 8.
bool for_this_chip(const std::vector<std::uint8_t>& data);

struct sound_summary {
    std::string notes;  // each channel's count: "15/0/0/0"
    double seconds;     // to the last channel's end
};
sound_summary summary_of(const sndunpack::sound_object& object);

// What keeps the sound an entry points at from being played: "damaged:
// <its fault>", "for other sound hardware (first word 0x000A)", or "damaged:
// <what does not fit its header>"; empty when it plays, object then decoded.
std::string sound_trouble(const resource& r, sndunpack::sound_object& object);

// The game's folder by its own name, "KQ3" for "games/KQ3/".
std::string game_name(const game_folder& g);

// Prints "main(): the game is damaged, nothing changed: ..." naming every
// damaged entry (ten at most, then how many more; for sound entries, that
// -d clears them) and throws run_error, unless every entry checks out.
void damage_refuse(game_folder& g);

// Puts data into the game as sound n, once it is a sound object of this
// chip that fits its own header and the game is whole; otherwise prints
// why ("main(): ...") and throws run_error, the game unchanged.
void sound_store(game_folder& g, int n, const std::vector<std::uint8_t>& data, bool verbose);

// Empties sound n's entry, damaged or not: only the sound directory is
// written.  "main(): no sound N in the game" and run_error when it is empty.
void sound_remove(game_folder& g, int n, bool verbose);

}  // namespace sndgame
