// Rendering a VGM log to a WAV file with Game_Music_Emu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace sndrender {

// Frames in ticks of sound at rate Hz: ticks x rate / 60, rounded.
std::int64_t wav_frames(std::int64_t ticks, int rate);

// Where the rendered file's bytes go, a block at a time, in order.
using byte_sink = std::function<void(const std::uint8_t* data, std::size_t size)>;

// Plays vgm (its zero counts already written as 1023) for exactly frames
// frames at rate Hz and hands a mono 16-bit PCM WAV file to put, the
// samples streamed as they are rendered.  A render error prints "main():
// unable to render: <libgme's text>", a sound too long for the WAV sizes
// "main(): sound too long to render"; both throw run_error, as put may.
void wav_render(const std::vector<std::uint8_t>& vgm, int rate, std::int64_t frames, const byte_sink& put);

}  // namespace sndrender
