/*
 * Plays each wanted channel through emulators of its own and hands the caller all of them a block
 * at a time. tracks_render picks the channels, gives each a channel_track and, where it can, a
 * thread that plays into that channel's ring of three blocks. The calling thread waits until block
 * b is ready in the rings, passes it to put, then raises handed, which frees the slot for reuse.
 * One mutex guards ready, handed and failure; a failure or a cancel sets stop, and the threads are
 * joined before it is passed on.
 */
#include "sndrender/track_render.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "sndrender/emulator.h"
#include "sndrender/outputs.h"
#include "sndrender/vgm_write.h"

namespace sndrender {
namespace {

static_assert(piece_frames(max_rate) < emulator_frames_most, "a piece plays within what libgme plays of a log");

constexpr std::size_t block_frames = std::size_t{1} << 17;

// round(raw x gain_eighths / 8), halves away from zero.
constexpr std::int16_t gained(std::int16_t raw)
{
    int scaled = raw * levels::gain_eighths;
    // The shift rounds down, so adding 4 gives the nearest, and a negative takes 1 less to send
    // its halves away from zero: raw -4 scales to -20, and -17 >> 3 is -3, where -16 >> 3 would be
    // -2.
    return static_cast<std::int16_t>((scaled + 4 - (scaled < 0 ? 1 : 0)) >> 3);
}
static_assert(gained(8) == 5 && gained(-8) == -5 && gained(4) == 3 && gained(-4) == -3 && gained(3) == 2 &&
              gained(-3) == -2 && gained(-1) == -1 && gained(1) == 1 && gained(0) == 0 && gained(-32768) == -20480);

// Whether channel k plays any note at an attenuation below silence.
bool sounds_any(const sound::sound_object& object, const player& shaping, int k)
{
    if (!shaping.sounds(k))
        return false;
    const auto& notes = object[k - 1].notes;
    return std::any_of(notes.begin(), notes.end(), [](const sound::note& note) {
        return note.duration > 0 && (note.attenuation & sound::attenuation_mask) < sound::silent;
    });
}

// Channel k's frames in order from the first frame of a piece on, each
// piece played by an emulator of its own; the last plays on.
class channel_track {
public:
    channel_track(const sound::sound_object& object, const player& shaping, int k, int rate, std::int64_t piece)
        : object_(object), shaping_(shaping), k_(k), rate_(rate), piece_(piece)
    {
    }

    void play(std::int16_t* out, std::size_t count)
    {
        while (count > 0) {
            // Opened on first use, so writing the log and setting up the emulator fall to the
            // thread that plays the channel, not to the constructor's caller.
            if (!emulator_ || left_ == 0)
                open();
            auto n = static_cast<std::size_t>(std::min<std::int64_t>(left_, static_cast<std::int64_t>(count)));
            emulator_->play(out, n);
            for (std::size_t i = 0; i < n; i++)
                out[i] = gained(out[i]);
            out += n;
            count -= n;
            left_ -= static_cast<std::int64_t>(n);
        }
    }

private:
    // The next piece's emulator, or the first's.
    void open()
    {
        if (emulator_)
            piece_++;
        vgm_options options;
        options.channels = 1u << (k_ - 1);
        options.zero = zero_count::as_1023;
        options.grid = played_grid(rate_);
        options.shaping = shaping_;
        options.from = piece_ * pieces::ticks;
        options.to = options.from + pieces::ticks;  // its last frames hold the start of the steps written there
        // The old emulator goes first, so that a track never holds two.
        emulator_.reset();
        emulator_ = std::make_unique<log_player>(vgm_write(object_, options), rate_);
        // The piece that reaches the sound's end gets no limit: frames asked for past the end come
        // from the same emulator instead of opening a piece beyond it.
        bool last = options.from + pieces::ticks >= sound_ticks(object_);
        left_ = last ? std::numeric_limits<std::int64_t>::max() : piece_frames(rate_);
    }

    // Both are the caller's and must outlive the track.
    const sound::sound_object& object_;
    const player& shaping_;
    int k_;
    int rate_;
    std::int64_t piece_;
    std::unique_ptr<log_player> emulator_;
    std::int64_t left_ = 0;  // frames of the piece still to play
};

}  // namespace

void tracks_render(const sound::sound_object& object, const player& shaping, int rate, unsigned channels,
                   std::int64_t from, std::int64_t frames, const tracks_sink& put, const cancel_check& cancelled)
{
    if (frames <= 0)
        return;
    // At 44,100 Hz a piece is 300 s, 13,230,000 frames: from = 13,240,000 starts in piece 1 with
    // 10,000 frames to skip.
    std::int64_t piece = from / piece_frames(rate);
    std::vector<int> heard;  // channel numbers
    std::vector<channel_track> tracks;
    for (int k = 1; k <= sound::channel_count; k++)
        if ((channels & (1u << (k - 1))) != 0 && sounds_any(object, shaping, k)) {
            heard.push_back(k);
            tracks.emplace_back(object, shaping, k, rate, piece);
        }

    // Each channel plays the frames of from's piece before it, dropped, then
    // the span's blocks into a ring that the calling thread hands on.
    const std::int64_t skip = from - piece * piece_frames(rate);
    // A short span gets a smaller block, and so a smaller ring. With 300,000 frames and no skip,
    // block is 131,072 and blocks is 3, the last holding 37,856 frames.
    const auto block = static_cast<std::size_t>(std::min<std::int64_t>(std::max(skip, frames), block_frames));
    const std::int64_t blocks = (frames + static_cast<std::int64_t>(block) - 1) / static_cast<std::int64_t>(block);
    auto block_size = [&](std::int64_t b) {
        return static_cast<std::size_t>(std::min<std::int64_t>(frames - b * static_cast<std::int64_t>(block), block));
    };
    constexpr std::int64_t ring = 3;  // blocks a channel may play ahead
    auto slots = std::make_unique_for_overwrite<std::int16_t[]>(tracks.size() * ring * block);
    auto slot = [&](std::size_t i, std::int64_t b) {
        // Track 1's block 4 lies at (1 x 3 + 4 % 3) x block, the place block 1 had.
        return &slots[(i * ring + static_cast<std::size_t>(b % ring)) * block];
    };
    auto skip_play = [&](std::size_t i, std::int64_t done) {
        auto n = static_cast<std::size_t>(std::min<std::int64_t>(skip - done, block));
        // Slot 0 serves as scratch here: the skip ends before the track plays block 0 into it.
        tracks[i].play(slot(i, 0), n);
        return done + static_cast<std::int64_t>(n);
    };

    std::mutex mutex;
    std::condition_variable played, taken;
    std::vector<std::int64_t> ready(tracks.size(), 0);  // blocks played into the ring
    std::int64_t handed = 0;                            // blocks handed on
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    auto work = [&](std::size_t i) {
        try {
            for (std::int64_t done = 0; done < skip && !stop;)
                done = skip_play(i, done);
            for (std::int64_t b = 0; b < blocks; b++) {
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    // Block b overwrites block b - 3, so it waits until that one is handed on:
                    // blocks 0 to 2 go at once, block 3 once handed is 1.
                    taken.wait(lock, [&] { return stop || b - handed < ring; });
                    if (stop)
                        return;
                }
                // Played without the mutex, so the channels run side by side; the calling thread
                // leaves this slot alone until ready says it is filled.
                tracks[i].play(slot(i, b), block_size(b));
                std::lock_guard<std::mutex> lock(mutex);
                ready[i] = b + 1;
                played.notify_one();
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            // The first failure is kept. Only the calling thread is woken here; it rethrows, and
            // halt then wakes the threads still waiting on taken.
            if (!failure)
                failure = std::current_exception();
            stop = true;
            played.notify_one();
        }
    };
    std::vector<std::thread> threads;
    auto halt = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set under the mutex, so that a thread between testing stop and going to sleep cannot
            // miss the wake-up.
            stop = true;
        }
        taken.notify_all();
        for (std::thread& t : threads)
            t.join();
        threads.clear();
    };
    try {
        for (std::size_t i = 0; i < tracks.size(); i++)
            threads.emplace_back(work, i);
    } catch (const std::system_error&) {  // the channels left are played on this thread
    }
    try {
        auto check = [&] {
            if (cancelled && cancelled())
                throw render_cancelled();
        };
        // Tracks from threads.size() on got no thread: this thread plays their skip here and their
        // blocks in the loop below.
        for (std::size_t i = threads.size(); i < tracks.size(); i++)
            for (std::int64_t done = 0; done < skip; check())
                done = skip_play(i, done);
        std::array<const std::int16_t*, sound::channel_count> out{};
        for (std::int64_t b = 0; b < blocks; b++) {
            check();
            for (std::size_t i = threads.size(); i < tracks.size(); i++)
                tracks[i].play(slot(i, b), block_size(b));
            {
                constexpr auto cancel_every = std::chrono::milliseconds(10);
                std::unique_lock<std::mutex> lock(mutex);
                auto all = [&] {
                    // With no threads the range is empty and the wait ends at once.
                    return stop || std::all_of(ready.begin(), ready.begin() + static_cast<long>(threads.size()),
                                               [&](std::int64_t r) { return r > b; });
                };
                while (!played.wait_for(lock, cancel_every, all)) {
                    // cancelled is the caller's code and may be slow, so it runs without the
                    // mutex, which the threads need to report their blocks.
                    lock.unlock();
                    check();
                    lock.lock();
                }
                if (failure)
                    std::rethrow_exception(failure);
            }
            for (std::size_t i = 0; i < tracks.size(); i++)
                out[static_cast<std::size_t>(heard[i] - 1)] = slot(i, b);
            // The pointers hold only during this call: once handed is raised, the threads may play
            // over the slots. With no channel heard, put still gets its blocks, all null.
            put(out, block_size(b));
            {
                std::lock_guard<std::mutex> lock(mutex);
                handed = b + 1;
            }
            taken.notify_all();
        }
    } catch (...) {
        halt();
        throw;
    }
    halt();
}

}  // namespace sndrender
