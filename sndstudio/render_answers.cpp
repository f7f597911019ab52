#include "sndstudio/render_answers.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <atomic>
#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "format/sound_format.h"
#include "format/vgm_format.h"
#include "lib/error.h"
#include "sndrender/pcm_tracks.h"
#include "sndrender/wav_render.h"
#include "sndstudio/connection_stream.h"
#include "sndstudio/connections.h"

namespace sndstudio {
namespace {

// Samples rendered at a time, on the minute grid of the sound: sndrender
// plays a span from the start of its 5-minute piece, and no span of the
// grid crosses one.
constexpr std::int64_t span_seconds = 60;  // s
constexpr std::size_t track_frame_bytes = sound::channel_count * wav::bits_per_sample / 8;  // bytes
constexpr std::size_t pipe_block = 64 << 10;  // bytes read from the render at a time
constexpr auto gone_asked_every = std::chrono::milliseconds(50);
constexpr int render_failed_status = 500;

struct tracks_span {
    sound::sound_object object;
    sndrender::player shaping;
    int rate;
    std::int64_t from, frames;
    std::array<std::uint8_t, wav::header_bytes> header;

    // Writes what follows offset of the answer, at most length bytes: the
    // header's, or the samples of a span of the grid.
    bool write(std::size_t offset, std::size_t length, httplib::DataSink& sink) const
    {
        if (offset < header.size())
            return sink.write(reinterpret_cast<const char*>(header.data()) + offset,
                              std::min(length, header.size() - offset));
        std::size_t at = offset - header.size();
        std::int64_t first = from + static_cast<std::int64_t>(at / track_frame_bytes);
        std::int64_t span = span_seconds * rate;
        std::int64_t end = std::min(from + frames, (first / span + 1) * span);
        std::vector<std::uint8_t> wav;
        try {
            fail_quietly quiet;
            wav = sndrender::tracks_wav(object, shaping, rate, first, end - first, client_gone);
        } catch (const sndrender::render_cancelled&) {
            answer_cut_off(client_gone_status);
            return false;
        } catch (const std::exception&) {
            answer_cut_off(render_failed_status);
            return false;
        }
        std::size_t skip = wav::header_bytes + at % track_frame_bytes;
        return sink.write(reinterpret_cast<const char*>(wav.data()) + skip, std::min(length, wav.size() - skip));
    }
};

// A render into a pipe on a thread of its own, and the pipe's other end.
class piped_render {
public:
    piped_render(const sndrender::render_request& request, sound::sound_object object)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "no pipe for the render");
        from_ = ends[0];
        try {
            renderer_ = std::thread([this, request, object = std::move(object), to = ends[1]] {
                fail_quietly quiet;
                try {
                    sndrender::render_save(request, object, nullptr, to);  // which closes it
                } catch (...) {
                    failed_ = true;
                }
            });
        } catch (...) {
            ::close(ends[0]);
            ::close(ends[1]);
            throw;
        }
    }
    // Closed, the pipe stops the render at its next write.
    ~piped_render()
    {
        ::close(from_);
        if (renderer_.joinable())
            renderer_.join();
    }
    piped_render(const piped_render&) = delete;
    piped_render& operator=(const piped_render&) = delete;

    // Writes the next block the render gives, or ends the answer where it
    // has ended: false where the answer stops short.
    bool write(httplib::DataSink& sink)
    {
        for (;;) {
            if (client_gone()) {
                answer_cut_off(client_gone_status);
                return false;
            }
            if (!ready_within(from_, POLLIN, gone_asked_every))
                continue;
            ssize_t n = ::read(from_, block_.data(), block_.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0)
                return sink.write(block_.data(), static_cast<std::size_t>(n));
            renderer_.join();
            if (n < 0 || failed_) {
                answer_cut_off(render_failed_status);
                return false;
            }
            sink.done();
            return true;
        }
    }

private:
    int from_ = -1;
    std::atomic<bool> failed_{false};
    std::thread renderer_;
    std::vector<char> block_ = std::vector<char>(pipe_block);
};

}  // namespace

void tracks_answer(httplib::Response& res, sound::sound_object object, const sndrender::player& shaping, int rate,
                   std::int64_t from, std::int64_t frames)
{
    if (frames > static_cast<std::int64_t>(wav::max_data_bytes / track_frame_bytes))
        fail("%s(): sound too long to render\n", "main");
    auto data_bytes = static_cast<std::uint32_t>(static_cast<std::size_t>(frames) * track_frame_bytes);
    auto span = std::make_shared<const tracks_span>(tracks_span{std::move(object), shaping, rate, from, frames,
                                                                sndrender::wav_header(rate, data_bytes,
                                                                                      sound::channel_count)});
    res.set_content_provider(wav::header_bytes + std::size_t{data_bytes}, "audio/wav",
                             [span](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 return span->write(offset, length, sink);
                             });
}

void wav_saved_answer(httplib::Response& res, const sndrender::render_request& request,
                      sound::sound_object object)
{
    auto render = std::make_shared<piped_render>(request, std::move(object));
    res.set_chunked_content_provider("audio/wav", [render](std::size_t, httplib::DataSink& sink) {
        return render->write(sink);
    });
}

}  // namespace sndstudio
