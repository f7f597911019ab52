#include "sndrender/emulator.h"

#include <algorithm>
#include <cassert>
#include <numeric>

#include <gme/gme.h>

#include "format/vgm_format.h"
#include "lib/error.h"

namespace sndrender {
namespace {

// How libgme 0.6.3's VGM player times a log of the SN76489 alone, found by
// measuring where its writes sound: the slope this gives agrees with the
// onsets measured to 1e-7 at every rate (bench/README.md).  The chip's
// clock is 3,579,545 Hz.
namespace gme_vgm {
// Log samples to chip clocks: a factor of round(2^12 x clock / 44,100),
// 332,467 for 332,467.49.
constexpr int clock_bits = 12;
// It plays 2205 log samples (50 ms) at a time, each frame's clocks rounded
// down: 178,976 for 178,977.25.
constexpr std::int64_t frame_samples = 2205;
// Chip clocks to frames (its Blip_Buffer): a factor of round(2^16 x rate /
// clock), 807 for 807.40 at 44,100 Hz.  The tones' pitch keeps this error
// (0.05% at 44,100 Hz, 0.32% at 8000).
constexpr int frame_bits = 16;
// Frames: a write's band-limited step is centred 7.5 frames late.
constexpr int delay_frames = 8;
// Frames: past this many it plays silence, whatever the log holds.
constexpr std::int64_t max_frames = std::int64_t{1} << 29;
}  // namespace gme_vgm

static_assert(emulator_frames_most == gme_vgm::max_frames - gme_vgm::delay_frames);

void render_check(gme_err_t error)
{
    if (error != nullptr)
        fail("%s(): unable to render: %s\n", "main", error);
}

constexpr std::size_t chunk_frames = 1 << 16;  // frames asked of libgme at a time

}  // namespace

void log_player::emu_deleter::operator()(Music_Emu* emu) const { gme_delete(emu); }

tick_grid played_grid(int rate)
{
    constexpr std::int64_t clock = vgm::sn76489_clock;
    constexpr std::int64_t log_rate = vgm::sample_rate;
    constexpr std::int64_t clocks_per_sample = ((clock << gme_vgm::clock_bits) + log_rate / 2) / log_rate;  // x 2^12
    constexpr std::int64_t frame_clocks = (gme_vgm::frame_samples * clocks_per_sample) >> gme_vgm::clock_bits;
    static_assert(clocks_per_sample == 332467 && frame_clocks == 178976);
    std::int64_t frames_per_clock = ((std::int64_t{rate} << gme_vgm::frame_bits) + clock / 2) / clock;  // x 2^16
    // Log sample s sounds at frame s x frame_clocks x frames_per_clock / (frame_samples x 2^16); tick t
    // is to sound at t x rate / 60.
    std::int64_t samples = (std::int64_t{rate} * gme_vgm::frame_samples) << gme_vgm::frame_bits;
    std::int64_t ticks = sound::ticks_per_second * frame_clocks * frames_per_clock;
    std::int64_t common = std::gcd(samples, ticks);
    return {samples / common, ticks / common};
}

log_player::log_player(const std::vector<std::uint8_t>& vgm, int rate) : stereo_(2 * chunk_frames)
{
    Music_Emu* opened = nullptr;
    render_check(gme_open_data(vgm.data(), static_cast<long>(vgm.size()), &opened, rate));
    emu_.reset(opened);
    // Without this, libgme cuts a leading rest and ends the track after silence.
    gme_ignore_silence(emu_.get(), 1);
    render_check(gme_start_track(emu_.get(), 0));
    render_check(gme_play(emu_.get(), 2 * gme_vgm::delay_frames, stereo_.data()));  // before tick 0
}

log_player::~log_player() = default;

void log_player::play(std::int16_t* out, std::size_t count)
{
    played_ += static_cast<std::int64_t>(count);
    assert(played_ <= emulator_frames_most);
    while (count > 0) {
        std::size_t n = std::min(count, chunk_frames);
        render_check(gme_play(emu_.get(), static_cast<int>(2 * n), stereo_.data()));
        for (std::size_t i = 0; i < n; i++)
            out[i] = stereo_[2 * i];
        out += n;
        count -= n;
    }
}

}  // namespace sndrender
