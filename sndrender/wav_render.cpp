/*
 * Mixes a sound down to one 16-bit sample a frame and wraps the result as a WAV. pcm_render takes
 * one of two ways: the ScummVM player's samples are rendered whole and handed on in slices, while
 * for the other players the channels of tracks_render are summed block by block. wav_render works
 * out the length beforehand, because the header goes out ahead of the samples, then passes each
 * block on as bytes.
 */
#include "sndrender/wav_render.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "lib/bytes.h"
#include "lib/error.h"
#include "sndrender/progress.h"
#include "sndrender/scummvm_play.h"
#include "sndrender/track_render.h"
#include "sndrender/vgm_write.h"

namespace sndrender {
namespace {

constexpr std::size_t scummvm_block = 4096;  // frames handed on at a time

}  // namespace

std::array<std::uint8_t, wav::header_bytes> wav_header(int rate, std::uint32_t data_bytes, int channels)
{
    // At 16 bits, one channel makes 2 bytes a frame and two make 4.
    auto frame_bytes = static_cast<std::uint32_t>(channels * wav::bits_per_sample / 8);
    std::array<std::uint8_t, wav::header_bytes> h{};
    auto tag = [&h](int at, const char* four) { std::copy_n(four, 4, h.begin() + at); };
    auto sample_rate = static_cast<std::uint32_t>(rate);
    tag(0, wav::riff_id);
    // A RIFF size leaves out the 8 bytes of the tag and the size itself.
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

std::int64_t wav_frames(std::int64_t ticks, int rate)
{
    // Half a second's ticks added before the division rounds to nearest: at 60 ticks a second and
    // 11,025 Hz, 1 tick is 183.75 frames, and (11,025 + 30) / 60 gives 184.
    return (ticks * rate + sound::ticks_per_second / 2) / sound::ticks_per_second;
}

void pcm_render(const sound::sound_object& object, unsigned channels, const player& shaping, int rate,
                const sample_sink& put, progress_meter* meter, const cancel_check& cancelled)
{
    if (shaping.kind == player_kind::scummvm) {
        // Nothing is put and cancelled is not asked until the whole sound has been rendered.
        const std::vector<std::int16_t> played = scummvm_render(object, channels, rate);
        std::size_t done = 0;
        while (done < played.size()) {
            if (cancelled && cancelled())
                throw render_cancelled();
            std::size_t count = std::min(scummvm_block, played.size() - done);
            put(played.data() + done, count);
            done += count;
            if (meter != nullptr)
                meter->advance(static_cast<std::int64_t>(done));
        }
        if (meter != nullptr)
            meter->finish();
        return;
    }
    std::vector<std::int32_t> sum;
    std::vector<std::int16_t> mix;
    std::int64_t done = 0;
    tracks_render(
        object, shaping, rate, channels, 0, wav_frames(sound_ticks(object), rate),
        [&](const std::array<const std::int16_t*, sound::channel_count>& tracks, std::size_t count) {
            // Summed in 32 bits, which four 16-bit tracks cannot overflow. A block whose tracks
            // are all null still goes out, as zeros.
            sum.assign(count, 0);
            for (const std::int16_t* track : tracks)
                if (track != nullptr)
                    for (std::size_t i = 0; i < count; i++)
                        sum[i] += track[i];
            mix.resize(count);
            // The gain keeps the channels' listed peaks within range, (3 x 12,484 + 13,744) x 5 /
            // 8 = 31,997; the clamp holds a larger sum at the limit where the cast alone would
            // wrap it.
            for (std::size_t i = 0; i < count; i++)
                mix[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(
                    sum[i], std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
            put(mix.data(), count);
            done += static_cast<std::int64_t>(count);
            if (meter != nullptr)
                meter->advance(done);
        },
        cancelled);
    // Reached only when every block went out: a cancel or an error leaves the meter unfinished.
    if (meter != nullptr)
        meter->finish();
}

void wav_render(const sound::sound_object& object, unsigned channels, const player& shaping, int rate,
                const byte_sink& put, progress_meter* meter, const cancel_check& cancelled)
{
    std::int64_t frames = wav_frames(sound_ticks(object), rate);
    // Tested before the first put, so that a sound too long leaves no partial output.
    if (frames > static_cast<std::int64_t>(wav::max_data_bytes / wav::frame_bytes))
        fail("%s(): sound too long to render\n", "main");
    auto header = wav_header(rate, static_cast<std::uint32_t>(frames * wav::frame_bytes));
    put(header.data(), header.size());
    std::vector<std::uint8_t> bytes;
    pcm_render(object, channels, shaping, rate, [&](const std::int16_t* samples, std::size_t count) {
        // One buffer serves all blocks, so put must be done with the bytes when it returns.
        bytes.resize(count * wav::frame_bytes);
        for (std::size_t i = 0; i < count; i++)
            u16_write(&bytes[wav::frame_bytes * i], static_cast<std::uint16_t>(samples[i]));
        put(bytes.data(), bytes.size());
    }, meter, cancelled);
}

}  // namespace sndrender
