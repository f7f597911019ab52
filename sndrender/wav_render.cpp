#include "sndrender/wav_render.h"

#include <algorithm>
#include <memory>
#include <numeric>

#include <gme/gme.h>

#include "lib/bytes.h"
#include "lib/error.h"
#include "sndrender/progress.h"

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

struct emu_deleter {
    void operator()(Music_Emu* emu) const { gme_delete(emu); }
};

void render_check(gme_err_t error)
{
    if (error != nullptr)
        fail("%s(): unable to render: %s\n", "main", error);
}

}  // namespace

std::array<std::uint8_t, wav::header_bytes> wav_header(int rate, std::uint32_t data_bytes, int channels)
{
    auto frame_bytes = static_cast<std::uint32_t>(channels * wav::bits_per_sample / 8);
    std::array<std::uint8_t, wav::header_bytes> h{};
    auto tag = [&h](int at, const char* four) { std::copy_n(four, 4, h.begin() + at); };
    auto sample_rate = static_cast<std::uint32_t>(rate);
    tag(0, wav::riff_id);
    u32_write(&h[4], wav::header_bytes - 8 + data_bytes);
    tag(wav::field_form, wav::wave_id);
    tag(12, "fmt ");
    u32_write(&h[16], 16);  // fmt chunk bytes
    u16_write(&h[20], wav::format_pcm);
    u16_write(&h[22], static_cast<std::uint16_t>(channels));
    u32_write(&h[24], sample_rate);
    u32_write(&h[28], sample_rate * frame_bytes);  // bytes per second
    u16_write(&h[32], static_cast<std::uint16_t>(frame_bytes));
    u16_write(&h[34], wav::bits_per_sample);
    tag(36, "data");
    u32_write(&h[40], data_bytes);
    return h;
}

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

std::int64_t wav_frames(std::int64_t ticks, int rate)
{
    return (ticks * rate + sound::ticks_per_second / 2) / sound::ticks_per_second;
}

void pcm_render(const std::vector<std::uint8_t>& vgm, int rate, std::int64_t frames, const sample_sink& put,
                progress_meter* meter, const cancel_check& cancelled)
{
    if (frames + gme_vgm::delay_frames > gme_vgm::max_frames)
        fail("%s(): sound too long to render at %d Hz: it plays %s, and the emulator plays %s at most at that rate "
             "(a lower -r plays longer)\n",
             "main", rate, play_time_text(frames / rate).c_str(),
             play_time_text((gme_vgm::max_frames - gme_vgm::delay_frames) / rate).c_str());
    Music_Emu* opened = nullptr;
    render_check(gme_open_data(vgm.data(), static_cast<long>(vgm.size()), &opened, rate));
    std::unique_ptr<Music_Emu, emu_deleter> emu(opened);
    // Without this, libgme cuts a leading rest and ends the track after silence.
    gme_ignore_silence(emu.get(), 1);
    render_check(gme_start_track(emu.get(), 0));

    constexpr int chunk_frames = 1 << 16;  // frames rendered and handed on at a time
    std::vector<short> stereo(2 * chunk_frames);  // libgme plays interleaved left, right
    render_check(gme_play(emu.get(), 2 * gme_vgm::delay_frames, stereo.data()));  // before tick 0
    std::vector<std::int16_t> mono(chunk_frames);
    for (std::int64_t done = 0; done < frames;) {
        if (cancelled && cancelled())
            throw render_cancelled();
        int n = static_cast<int>(std::min<std::int64_t>(frames - done, chunk_frames));
        render_check(gme_play(emu.get(), 2 * n, stereo.data()));
        for (int i = 0; i < n; i++)
            mono[static_cast<std::size_t>(i)] = stereo[static_cast<std::size_t>(2 * i)];
        put(mono.data(), static_cast<std::size_t>(n));
        done += n;
        if (meter != nullptr)
            meter->advance(done);
    }
    if (meter != nullptr)
        meter->finish();
}

void wav_render(const std::vector<std::uint8_t>& vgm, int rate, std::int64_t frames, const byte_sink& put,
                progress_meter* meter, const cancel_check& cancelled)
{
    if (frames > static_cast<std::int64_t>(wav::max_data_bytes / wav::frame_bytes))
        fail("%s(): sound too long to render\n", "main");
    auto header = wav_header(rate, static_cast<std::uint32_t>(frames * wav::frame_bytes));
    put(header.data(), header.size());
    std::vector<std::uint8_t> bytes;
    pcm_render(vgm, rate, frames, [&](const std::int16_t* samples, std::size_t count) {
        bytes.resize(count * wav::frame_bytes);
        for (std::size_t i = 0; i < count; i++)
            u16_write(&bytes[wav::frame_bytes * i], static_cast<std::uint16_t>(samples[i]));
        put(bytes.data(), bytes.size());
    }, meter, cancelled);
}

}  // namespace sndrender
