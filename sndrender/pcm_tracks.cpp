/*
 * Builds a four-channel WAV file in memory. The buffer is sized once from the frame count and gets
 * its header first; tracks_render then hands blocks of samples to a callback, which interleaves
 * them behind the header. The write pointer lives across those calls, so blocks must come in time
 * order and add up to no more than frames.
 */
#include "sndrender/pcm_tracks.h"

#include <algorithm>

#include "format/sound_format.h"
#include "format/vgm_format.h"
#include "lib/bytes.h"
#include "lib/error.h"
#include "sndrender/track_render.h"

namespace sndrender {
namespace {

namespace tracks {
constexpr int count = sound::channel_count;
constexpr int frame_bytes = count * wav::bits_per_sample / 8;  // bytes
constexpr unsigned all = (1u << count) - 1;                    // every channel, bit k-1 for channel k
}  // namespace tracks

}  // namespace

std::vector<std::uint8_t> tracks_wav(const sound::sound_object& object, const player& shaping, int rate,
                                     std::int64_t from, std::int64_t frames, const cancel_check& cancelled)
{
    // Tested before the cast to 32 bits below, which would otherwise wrap a long span into too
    // small a buffer.
    if (frames > static_cast<std::int64_t>(wav::max_data_bytes / tracks::frame_bytes))
        fail("%s(): sound too long to render\n", "main");
    auto data_bytes = static_cast<std::uint32_t>(frames * tracks::frame_bytes);
    std::vector<std::uint8_t> out(wav::header_bytes + std::size_t{data_bytes});
    auto header = wav_header(rate, data_bytes, tracks::count);
    std::copy(header.begin(), header.end(), out.begin());

    std::uint8_t* frame = out.data() + wav::header_bytes;
    tracks_render(
        object, shaping, rate, tracks::all, from, frames,
        [&](const std::array<const std::int16_t*, tracks::count>& samples, std::size_t count) {
            // A null track is skipped: the buffer began as zeros, so its slots stay silent.
            for (std::size_t k = 0; k < samples.size(); k++)
                if (samples[k] != nullptr)
                    for (std::size_t i = 0; i < count; i++)
                        u16_write(frame + i * tracks::frame_bytes + 2 * k, static_cast<std::uint16_t>(samples[k][i]));
            frame += count * tracks::frame_bytes;
        },
        cancelled);
    return out;
}

}  // namespace sndrender
