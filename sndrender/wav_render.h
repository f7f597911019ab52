// Rendering a VGM log to samples with Game_Music_Emu, and to a WAV file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "format/vgm_format.h"
#include "sndrender/vgm_write.h"

namespace sndrender {

class progress_meter;

// Frames in ticks of sound at rate Hz: ticks x rate / 60, rounded.
std::int64_t wav_frames(std::int64_t ticks, int rate);

// Where rendered samples go, a block at a time, in order: 16-bit mono.
using sample_sink = std::function<void(const std::int16_t* samples, std::size_t count)>;
// Where a file's bytes go, a block at a time, in order.
using byte_sink = std::function<void(const std::uint8_t* data, std::size_t size)>;
// Asked before each block whether the render is no longer wanted (its
// reader has gone); an empty one never says so.
using cancel_check = std::function<bool()>;

// What a render throws once its cancel_check says so: nothing is printed.
struct render_cancelled : std::runtime_error {
    render_cancelled() : std::runtime_error("the render was cancelled") {}
};

// The grid of the log that pcm_render plays at rate Hz.  libgme does not
// sound a log's sample s at frame s x rate / 44,100 but at a rate of its
// own, off by up to 0.32%; on this grid tick t sounds at frame t x rate /
// 60 whatever the length, to a 44,100th of a second.
tick_grid played_grid(int rate);

// Plays vgm (its zero counts already written as 1023, its waits on
// played_grid(rate)) for exactly frames frames at rate Hz, a write at tick
// t sounding from frame t x rate / 60 on, and hands the samples to put as
// they are rendered, telling meter (where given) how far it is.  A render
// error prints "main(): unable to render: <libgme's text>", and a sound
// past what the emulator plays at that rate (2^29 frames) "main(): sound
// too long to render at 192000 Hz: ...", and throws run_error, as put may; cancelled, asked before each block of 65536
// frames, stops it with render_cancelled.
void pcm_render(const std::vector<std::uint8_t>& vgm, int rate, std::int64_t frames, const sample_sink& put,
                progress_meter* meter = nullptr, const cancel_check& cancelled = {});

// The 44-byte header of a 16-bit PCM WAV file of data_bytes of samples,
// channels interleaved (mono unless given).
std::array<std::uint8_t, wav::header_bytes> wav_header(int rate, std::uint32_t data_bytes,
                                                       int channels = wav::channels);

// The same render as a whole WAV file handed to put: the header, whose
// sizes are known before the first sample, then the samples.  A sound too
// long for the WAV sizes prints "main(): sound too long to render" and
// throws run_error; cancelled as pcm_render's.
void wav_render(const std::vector<std::uint8_t>& vgm, int rate, std::int64_t frames, const byte_sink& put,
                progress_meter* meter = nullptr, const cancel_check& cancelled = {});

}  // namespace sndrender
