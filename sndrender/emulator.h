// Game_Music_Emu playing one VGM log: the chip's samples, and where its
// writes sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sndrender/vgm_write.h"

struct Music_Emu;

namespace sndrender {

// Frames: what libgme 0.6.3 plays of one log at most, past the 8 it plays
// before the log's tick 0; past them, silence.
inline constexpr std::int64_t emulator_frames_most = (std::int64_t{1} << 29) - 8;

// The grid of the log that log_player plays at rate Hz.  libgme does not
// sound a log's sample s at frame s x rate / 44,100 but at a rate of its
// own, off by up to 0.32%; on this grid tick t sounds at frame t x rate /
// 60 whatever the length, to a 44,100th of a second.
tick_grid played_grid(int rate);

// libgme playing vgm (its zero counts written as 1023, its waits on
// played_grid(rate)) at rate Hz, mono: a write at the log's tick t sounds
// from frame t x rate / 60 on.  A render error prints "main(): unable to
// render: <libgme's text>" and throws run_error.  At most
// emulator_frames_most frames.
class log_player {
public:
    log_player(const std::vector<std::uint8_t>& vgm, int rate);
    ~log_player();
    log_player(const log_player&) = delete;
    log_player& operator=(const log_player&) = delete;

    // The next count frames.
    void play(std::int16_t* out, std::size_t count);

private:
    struct emu_deleter {
        void operator()(Music_Emu* emu) const;
    };
    std::unique_ptr<Music_Emu, emu_deleter> emu_;
    std::vector<short> stereo_;  // libgme plays interleaved left, right
    std::int64_t played_ = 0;    // frames
};

}  // namespace sndrender
