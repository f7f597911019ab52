// The game's lock, held here by another open folder as another program
// holds it: refused once its wait is over, taken once let go.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "lib/error.h"
#include "sndgame/game_lock.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// The folder opened apart from the lock's own, as another program opens it.
class holder {
public:
    explicit holder(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~holder() { ::close(fd_); }
    holder(const holder&) = delete;
    holder& operator=(const holder&) = delete;
    bool take() { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
    void let_go() { ::flock(fd_, LOCK_UN); }

private:
    int fd_;
};

const std::string leftover = ".VOL.0.AbC12z";  // an interrupted write's temporary

TEST(GameLock, HeldThroughoutItsWaitTheGameIsRefusedAndLeftAsItWas)
{
    for (auto wait : {std::chrono::milliseconds(0), std::chrono::milliseconds(100)}) {
        SCOPED_TRACE(std::to_string(wait.count()) + " ms");
        temp_dir dir;
        file_write(dir / leftover, "half a VOL file");
        holder other(dir.path());
        ASSERT_TRUE(other.take());
        fail_quietly quiet;
        try {
            sndgame::game_lock lock(dir.path(), false, wait);
            ADD_FAILURE() << "the lock was taken from its holder";
        } catch (const run_error& e) {
            EXPECT_STREQ(e.what(), "main(): the game is being changed by another program\n");
        }
        EXPECT_TRUE(fs::exists(dir / leftover)) << "removed without the lock";
        holder third(dir.path());
        EXPECT_FALSE(third.take()) << "the holder let go";
    }
}

TEST(GameLock, LetGoWhileItWaitsTheGameIsTakenAndItsLeftoversRemoved)
{
    temp_dir dir;
    file_write(dir / leftover, "half a VOL file");
    holder other(dir.path());
    ASSERT_TRUE(other.take());
    // Whether the lock is asked for before or after the holder lets go, it
    // is taken: the tools' wait of 10 s is only a backstop here.
    std::jthread release([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        other.let_go();
    });
    {
        sndgame::game_lock lock(dir.path(), false);
        release.join();
        EXPECT_FALSE(fs::exists(dir / leftover));
        EXPECT_FALSE(other.take()) << "held while the lock lives";
    }
    EXPECT_TRUE(other.take()) << "let go with the lock";
}

TEST(GameLock, AFolderThatCannotBeOpenedIsRefusedByName)
{
    temp_dir dir;
    fail_quietly quiet;
    try {
        sndgame::game_lock lock(dir / "no game", false, std::chrono::milliseconds(0));
        ADD_FAILURE() << "a lock on no folder";
    } catch (const run_error& e) {
        EXPECT_EQ(std::string(e.what()), "main(): unable to open the game folder \"" + dir / "no game" + "\"\n");
    }
}

}  // namespace
