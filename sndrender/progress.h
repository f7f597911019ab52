// A line on a terminal that says how far a long render is.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace sndrender {

// A length in whole seconds as the renderer shows it: "6:04:12" from an
// hour on, else "4:12".
std::string play_time_text(std::int64_t seconds);

// Shows "rendering 45% (1:12 of 2:39)" on standard error, when it is a
// terminal and the work has taken more than a second, updated a few
// times a second, and clears it when done (or destroyed).  Nothing at
// all otherwise.
class progress_meter {
public:
    progress_meter(std::int64_t frames, int rate);
    ~progress_meter();
    progress_meter(const progress_meter&) = delete;
    progress_meter& operator=(const progress_meter&) = delete;

    // done of the frames are rendered.
    void advance(std::int64_t done);
    void finish();

private:
    using clock = std::chrono::steady_clock;
    std::int64_t frames_;
    int rate_;
    bool terminal_;
    bool shown_ = false;
    clock::time_point start_, last_;
};

}  // namespace sndrender
