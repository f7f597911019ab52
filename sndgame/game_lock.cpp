/*
 * Recognises a game's files by name, finds the temporaries that interrupted writes left beside
 * them, and holds an flock on the folder for the length of one change. Construction has a fixed
 * order: take the lock, finish a pending journal, then delete leftovers. The lock comes first
 * because both later steps alter the folder.
 */
#include "sndgame/game_lock.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "lib/error.h"
#include "lib/output_file.h"
#include "lib/text.h"
#include "sndgame/journal.h"

namespace fs = std::filesystem;

namespace sndgame {
namespace {

constexpr auto lock_retry = std::chrono::milliseconds(20);

// word must be given in upper case: only name's characters are raised before the comparison, so
// "vol" matches "VOL".
bool ends_with_word(const std::string& name, const std::string& word)
{
    if (name.size() < word.size())
        return false;
    return std::equal(word.begin(), word.end(), name.end() - static_cast<long>(word.size()),
                      [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

bool game_file_name(const std::string& name)
{
    if (ends_with_word(name, "DIR"))
        return true;
    // In "KQ4VOL.12" the last dot is at 6: "12" is all digits and "KQ4VOL" ends in VOL. "VOL." is
    // refused, having no digits.
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size() ||
        !std::all_of(name.begin() + static_cast<long>(dot) + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return ends_with_word(name.substr(0, dot), "VOL");
}

std::vector<leftover> leftovers_of(const fs::path& folder)
{
    std::vector<leftover> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        // The 8 below is the leading dot plus the 7 characters of ".XXXXXX": ".VOL.0.AbC12z" has
        // 13, so 5 from index 1 give "VOL.0".
        std::error_code ignored;
        // ".NAME.XXXXXX"
        if (output_file::temporary_name(name) && entry.is_regular_file(ignored) &&
            (game_file_name(name.substr(1, name.size() - 8)) || name.substr(1, name.size() - 8) == journal_name))
            found.push_back({name, entry.file_size(ignored)});
    }
    std::sort(found.begin(), found.end(), [](const leftover& a, const leftover& b) { return a.name < b.name; });
    return found;
}

game_lock::game_lock(const fs::path& folder, bool verbose, std::chrono::milliseconds wait)
{
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        fail("%s(): unable to open the game folder \"%s\"\n", "main", terminal_safe(folder.string()).c_str());
    auto until = std::chrono::steady_clock::now() + wait;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // The deadline is looked at after a failed try, so a wait of zero still tries once.
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until) {
            ::close(fd_);
            fail("%s(): the game is being changed by another program\n", "main");
        }
        std::this_thread::sleep_for(lock_retry);
    }
    // A constructor that throws gets no destructor call, so the descriptor is closed by hand here.
    try {
        journal_finish(folder, verbose);
    } catch (...) {
        ::close(fd_);
        throw;
    }
    // This has to follow journal_finish, whose renames need the very temporaries this loop
    // deletes.
    for (const leftover& l : leftovers_of(folder)) {
        if (::unlink((folder / l.name).c_str()) == 0 && verbose)
            std::printf("%s(): removed \"%s\" (%ju bytes), left from an interrupted write\n", "main",
                        terminal_safe(l.name).c_str(), l.size);
    }
}

game_lock::~game_lock()
{
    if (fd_ >= 0)
        ::close(fd_);  // and with it the lock
}

}  // namespace sndgame
