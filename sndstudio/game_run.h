// The game run in ScummVM on the user's display, from the studio.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

namespace sndstudio {

// One ScummVM at a time, started in the studio's own environment (its
// HOME, DISPLAY, ...), standard input /dev/null, no other descriptor of
// the studio's; it gets SIGTERM when the studio ends, however it ends.
class game_runner {
public:
    game_runner() = default;
    // Stops a ScummVM still running (SIGTERM, SIGKILL after 2 s), reaped.
    ~game_runner();
    game_runner(const game_runner&) = delete;
    game_runner& operator=(const game_runner&) = delete;

    // Starts "PROGRAM --path=FOLDER --auto-detect" (sndrender::scummvm_program,
    // the folder made absolute): true; false, starting none, while the one
    // started before still runs.  Refuses (refusal 409) where neither DISPLAY
    // nor WAYLAND_DISPLAY is set, where there is no ScummVM, and where it does
    // not start ("ScummVM did not start: " and the system's reason).  With
    // verbose, prints "run: PROGRAM --path=FOLDER --auto-detect", each line
    // ScummVM prints as "scummvm: LINE", and "run: ScummVM ended with status
    // N" (or "by signal N"), all terminal_safe; without, its output is dropped.
    bool start(const std::string& folder, bool verbose);

private:
    struct launch;
    void watch(const launch& what);
    void ended_mark(int error);  // reaped, or never started: error says why

    std::mutex turn_;  // one start, or the end, at a time
    std::thread watcher_;  // forks ScummVM, prints its lines and reaps it
    std::mutex state_;
    std::condition_variable state_changed_;
    pid_t pid_ = -1;
    bool told_ = false;  // the watcher has said whether it started
    int start_error_ = 0;  // errno where it did not
    bool ended_ = true;  // reaped (pid_ is no longer ours to signal)
};

}  // namespace sndstudio
