// What the game tool does with a game's sounds, for the tools above it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sndgame/game.h"
#include "sound/object_read.h"

namespace sndgame {

inline constexpr std::size_t max_sound_bytes = game::max_resource_bytes;

// What sndgame adds to a refusal that names a damaged sound entry.
inline constexpr const char* damage_hint_option = " (-d clears a damaged sound entry)";

// Whether data is a sound for this chip: its first word is 8.
bool for_this_chip(const std::vector<std::uint8_t>& data);

struct sound_summary {
    std::string notes;  // each channel's count: "15/0/0/0"
    double seconds;     // to the last channel's end
};
sound_summary summary_of(const sound::sound_object& object);

// What keeps the sound an entry points at from being played: "damaged:
// <its fault>", "for other sound hardware (first word 0x000A)", or "damaged:
// <what does not fit its header>"; empty when it plays, object then decoded.
std::string sound_trouble(const resource& r, sound::sound_object& object);

// The game's folder by its own name, "KQ3" for "games/KQ3/".
std::string game_name(const game_folder& g);

// Prints "main(): the game is damaged, nothing changed: ..." naming every
// damaged entry (terminal_safe; ten at most, then how many more), then
// hint where one of them is a sound entry, and throws run_error, unless
// every entry checks out.
void damage_refuse(game_folder& g, const char* hint = damage_hint_option);

// What keeps data from being stored as a sound, whatever the game: not
// this chip's ("input is not a sound object for this sound chip: ..."),
// not fitting its own header, or past max_sound_bytes ("sound too large
// for a resource: 66436 bytes, at most 65535"): prints "main(): ..." and
// throws run_error.
void sound_check(const std::vector<std::uint8_t>& data);

// Puts data into the game as sound n, once sound_check takes it and the
// game is whole (damage_refuse, with hint); otherwise prints why
// ("main(): ...") and throws run_error, the game unchanged.
void sound_store(game_folder& g, int n, const std::vector<std::uint8_t>& data, bool verbose,
                 const char* hint = damage_hint_option);

// Empties sound n's entry, damaged or not: only the sound directory is
// written.  "main(): no sound N in the game" and run_error when it is empty.
void sound_remove(game_folder& g, int n, bool verbose);

}  // namespace sndgame
