/*
 * Draws one status line on standard error and redraws it in place. advance decides by the clock
 * whether a redraw is due, and finish blanks the line, also when the meter is destroyed.
 */
#include "sndrender/progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace sndrender {
namespace {

constexpr auto quiet_for = std::chrono::seconds(1);         // a render shorter than this shows nothing
constexpr auto update_every = std::chrono::milliseconds(250);
constexpr int line_width = 40;                               // characters, cleared at the end

void say(const std::string& text)
{
    // write may take only part of the text, so the rest is retried; an error drops the text and
    // lets the render go on.
    for (std::size_t done = 0; done < text.size();) {
        ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string play_time_text(std::int64_t seconds)
{
    char text[32];
    auto s = static_cast<long long>(seconds);
    // 21852 seconds gives 6, 364 % 60 = 4 and 12: "6:04:12".
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

progress_meter::progress_meter(std::int64_t frames, int rate)
    : frames_(frames), rate_(rate), terminal_(::isatty(STDERR_FILENO) == 1), start_(clock::now()), last_(start_)
{
}

progress_meter::~progress_meter() { finish(); }

void progress_meter::advance(std::int64_t done)
{
    // Also keeps a length of 0 from reaching the division below.
    if (!terminal_ || frames_ <= 0)
        return;
    clock::time_point now = clock::now();
    if (now - start_ < quiet_for || (shown_ && now - last_ < update_every))
        return;
    last_ = now;
    shown_ = true;
    std::string line = "\rrendering " + std::to_string(done * 100 / frames_) + "% (" + play_time_text(done / rate_) +
                       " of " + play_time_text(frames_ / rate_) + ")";
    // The padding covers what a longer earlier line left behind; the max keeps a long line from
    // turning into a huge unsigned count.
    say(line + std::string(static_cast<std::size_t>(std::max<int>(0, line_width - static_cast<int>(line.size()))), ' '));
}

void progress_meter::finish()
{
    // Makes a second call do nothing, as when the destructor follows an explicit finish.
    if (shown_)
        say("\r" + std::string(line_width, ' ') + "\r");
    shown_ = false;
}

}  // namespace sndrender
