/*
 * Renders each channel that has something to play on its own thread, all of them writing into one
 * WAV buffer at separate byte offsets, so the samples need no lock. The calling thread starts the
 * workers, then waits while polling for cancellation. A shared stop flag, set by a cancel or by a
 * failing worker, reaches each render through its callback. Every worker is joined before the
 * buffer is returned or the first exception is rethrown.
 */
#include "sndrender/pcm_tracks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "format/sound_format.h"
#include "format/vgm_format.h"
#include "lib/bytes.h"
#include "lib/error.h"
#include "sndrender/vgm_write.h"

namespace sndrender {
namespace {

namespace tracks {
constexpr int count = sound::channel_count;
constexpr int frame_bytes = count * wav::bits_per_sample / 8;  // bytes
}  // namespace tracks

// Whether channel k plays any note at an attenuation below silence.
bool sounds_any(const sndunpack::sound_object& object, const player& shaping, int k)
{
    if (!shaping.sounds(k))
        return false;
    const auto& notes = object[k - 1].notes;
    return std::any_of(notes.begin(), notes.end(), [](const sndunpack::object_note& note) {
        return note.duration > 0 && (note.attenuation & sound::attenuation_mask) < sound::silent;
    });
}

}  // namespace

std::vector<std::uint8_t> tracks_wav(const sndunpack::sound_object& object, const player& shaping, int rate,
                                     std::int64_t from, std::int64_t frames, const cancel_check& cancelled)
{
    // Dividing the limit, not multiplying frames, keeps the test itself from overflowing; past it
    // the byte count fits the 32-bit size.
    if (frames > static_cast<std::int64_t>(wav::max_data_bytes / tracks::frame_bytes))
        fail("%s(): sound too long to render\n", "main");
    auto data_bytes = static_cast<std::uint32_t>(frames * tracks::frame_bytes);
    // The vector starts zeroed, so a channel skipped below leaves a silent track.
    std::vector<std::uint8_t> out(wav::header_bytes + std::size_t{data_bytes});
    auto header = wav_header(rate, data_bytes, tracks::count);
    std::copy(header.begin(), header.end(), out.begin());

    // Each channel on a thread of its own, for a span far into a sound is
    // mostly the prefix every channel plays first; each writes its own
    // samples of the frames.  This thread asks cancelled meanwhile, which
    // may be of it alone.
    std::atomic<bool> stop{false};
    // Guards playing and failure, which the workers and the calling thread share.
    std::mutex mutex;
    std::condition_variable ended;
    std::exception_ptr failure;
    int playing = 0;
    auto play = [&](int k) {
        try {
            vgm_options options;
            options.zero = zero_count::as_1023;
            options.grid = played_grid(rate);
            options.shaping = shaping;
            options.channels = 1u << (k - 1);
            std::int64_t frame = 0;  // of the whole render
            std::uint8_t* track = out.data() + wav::header_bytes + 2 * (k - 1);
            pcm_render(vgm_write(object, options), rate, from + frames,
                       [&](const std::int16_t* samples, std::size_t count) {
                           // frame runs on across callbacks, and frames before from are counted
                           // but not stored. With 8-byte frames, channel 2 at frame from + 2 lands
                           // 2 + 16 bytes after the header.
                           for (std::size_t i = 0; i < count; i++, frame++)
                               if (frame >= from)
                                   u16_write(track + (frame - from) * tracks::frame_bytes,
                                             static_cast<std::uint16_t>(samples[i]));
                       },
                       nullptr, [&] { return stop.load(); });
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            // Only the first exception is kept, so whatever the other workers throw once stop is
            // set cannot hide the cause.
            if (!failure)
                failure = std::current_exception();
            stop = true;
        }
        std::lock_guard<std::mutex> lock(mutex);
        playing--;
        ended.notify_one();
    };
    std::vector<std::thread> threads;
    auto join = [&] {
        for (std::thread& t : threads)
            t.join();
    };
    for (int k = 1; k <= tracks::count; k++) {
        if (!sounds_any(object, shaping, k))
            continue;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Counted before the thread exists; otherwise a wait could see 0 while a worker is
            // still to run.
            playing++;
        }
        try {
            threads.emplace_back(play, k);
        } catch (...) {  // no thread to be had: those started are stopped
            // The started workers use this function's locals, and destroying a joinable
            // std::thread terminates the program, so they are joined before the rethrow.
            stop = true;
            join();
            throw;
        }
    }
    {
        constexpr auto cancel_every = std::chrono::milliseconds(10);
        std::unique_lock<std::mutex> lock(mutex);
        // After a cancel the loop keeps waiting until the workers have ended. With no worker
        // started the predicate holds at once and cancelled is not asked.
        while (!ended.wait_for(lock, cancel_every, [&] { return playing == 0; }))
            if (cancelled && cancelled())
                stop = true;
    }
    join();
    if (failure)
        std::rethrow_exception(failure);
    return out;
}

}  // namespace sndrender
