// One writer at a time for a game, across programs.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sndgame {

constexpr std::chrono::milliseconds lock_wait{10'000};  // 10 s: how long a change waits for a game another program holds

// A temporary that an interrupted write of one of the game's files (a
// directory, a VOL file) left in its folder.
struct leftover {
    std::string name;     // ".VOL.0.AbC12z"
    std::uintmax_t size;  // bytes
};

// A game's file, in any case: a directory ("SNDDIR", "KQ4DIR") or a VOL
// file ("VOL.3", "KQ4VOL.12").
bool game_file_name(const std::string& name);

// The game's leftovers in folder (a journal's too), sorted by name.
std::vector<leftover> leftovers_of(const std::filesystem::path& folder);

// Holds the game in folder for one change: an exclusive lock (flock) on
// the folder itself, so that no lock file is left behind, held until the
// object goes away.  While another program holds it, tries again every
// 20 ms for up to wait (the tools pass none: lock_wait), then prints
// "main(): the game is being changed by another program" and throws
// run_error.  Once it holds the lock it finishes a change of several
// files that was cut off (journal_finish), and, as no other writer can own
// a temporary of the game's files, removes those it finds (naming each
// with verbose).  A folder that cannot be opened prints "main(): unable to open
// the game folder ..." and throws run_error.
class game_lock {
public:
    game_lock(const std::filesystem::path& folder, bool verbose, std::chrono::milliseconds wait = lock_wait);
    ~game_lock();
    game_lock(const game_lock&) = delete;
    game_lock& operator=(const game_lock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace sndgame
