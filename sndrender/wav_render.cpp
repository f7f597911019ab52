#include "sndrender/wav_render.h"

#include <algorithm>
#include <memory>

#include <gme/gme.h>

#include "lib/bytes.h"
#include "lib/error.h"
#include "sndrender/progress.h"

namespace sndrender {
namespace {

struct emu_deleter {
    void operator()(Music_Emu* emu) const { gme_delete(emu); }
};

void render_check(gme_err_t error)
{
    if (error != nullptr)
        fail("%s(): unable to render: %s\n", "main", error);
}

}  // namespace

std::array<std::uint8_t, wav::header_bytes> wav_header(int rate, std::uint32_t data_bytes)
{
    std::array<std::uint8_t, wav::header_bytes> h{};
    auto tag = [&h](int at, const char* four) { std::copy_n(four, 4, h.begin() + at); };
    auto sample_rate = static_cast<std::uint32_t>(rate);
    tag(0, wav::riff_id);
    u32_write(&h[4], wav::header_bytes - 8 + data_bytes);
    tag(wav::field_form, wav::wave_id);
    tag(12, "fmt ");
    u32_write(&h[16], 16);  // fmt chunk bytes
    u16_write(&h[20], wav::format_pcm);
    u16_write(&h[22], wav::channels);
    u32_write(&h[24], sample_rate);
    u32_write(&h[28], sample_rate * wav::frame_bytes);  // bytes per second
    u16_write(&h[32], wav::frame_bytes);
    u16_write(&h[34], wav::bits_per_sample);
    tag(36, "data");
    u32_write(&h[40], data_bytes);
    return h;
}

std::int64_t wav_frames(std::int64_t ticks, int rate)
{
    return (ticks * rate + sound::ticks_per_second / 2) / sound::ticks_per_second;
}

void pcm_render(const std::vector<std::uint8_t>& vgm, int rate, std::int64_t frames, const sample_sink& put,
                progress_meter* meter, const cancel_check& cancelled)
{
    Music_Emu* opened = nullptr;
    render_check(gme_open_data(vgm.data(), static_cast<long>(vgm.size()), &opened, rate));
    std::unique_ptr<Music_Emu, emu_deleter> emu(opened);
    // Without this, libgme cuts a leading rest and ends the track after silence.
    gme_ignore_silence(emu.get(), 1);
    render_check(gme_start_track(emu.get(), 0));

    constexpr int chunk_frames = 1 << 16;  // frames rendered and handed on at a time
    std::vector<short> stereo(2 * chunk_frames);  // libgme plays interleaved left, right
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
