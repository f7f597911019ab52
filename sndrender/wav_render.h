// Rendering a VGM log to a WAV file with Game_Music_Emu.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/output_file.h"

namespace sndrender {

// Frames in ticks of sound at rate Hz: ticks x rate / 60, rounded.
std::int64_t wav_frames(std::int64_t ticks, int rate);

// Plays vgm (its zero counts already written as 1023) for exactly frames
// frames at rate Hz and writes a mono 16-bit PCM WAV file to out, the
// samples streamed as they are rendered.  A render error prints "main():
// unable to render: <libgme's text>", a failed write "main(): unable to
// write output"; both throw run_error.
void wav_render(const std::vector<std::uint8_t>& vgm, int rate, std::int64_t frames, output_file& out);

}  // namespace sndrender
