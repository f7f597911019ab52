// Rendering a sound to samples with Game_Music_Emu, and to a WAV file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "format/vgm_format.h"
#include "sndrender/player.h"
#include "sound/object_read.h"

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

// The sound's mix at rate Hz, the frames of its ticks (wav_frames): the
// sum of the channels of channels (bit k-1 for channel k) as
// tracks_render (track_render.h) plays them, a note at tick t sounding
// from frame t x rate / 60 on, handed to put as it is rendered and
// meter (where given) told how far it is.  Four channels at their loudest
// fit 16 bits.  Shaped as ScummVM plays it, the samples are ScummVM's
// (scummvm_render), whole before the first is handed on.  Errors of libgme print "main(): unable to render:
// <libgme's text>" and throw run_error, as put may; cancelled, asked as
// tracks_render asks it, stops it with render_cancelled.
void pcm_render(const sound::sound_object& object, unsigned channels, const player& shaping, int rate,
                const sample_sink& put, progress_meter* meter = nullptr, const cancel_check& cancelled = {});

// The 44-byte header of a 16-bit PCM WAV file of data_bytes of samples,
// channels interleaved (mono unless given).
std::array<std::uint8_t, wav::header_bytes> wav_header(int rate, std::uint32_t data_bytes,
                                                       int channels = wav::channels);

// The same render as a whole WAV file handed to put: the header, whose
// sizes are known before the first sample, then the samples.  A sound too
// long for the WAV sizes prints "main(): sound too long to render" and
// throws run_error; cancelled as pcm_render's.
void wav_render(const sound::sound_object& object, unsigned channels, const player& shaping, int rate,
                const byte_sink& put, progress_meter* meter = nullptr, const cancel_check& cancelled = {});

}  // namespace sndrender
