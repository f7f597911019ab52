// Each channel of a sound alone, as the chip plays it among the others,
// in pieces on the tick grid and at the mix's gain: what every audio
// output sums and what the studio's tracks hold.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "format/sound_format.h"
#include "sndrender/player.h"
#include "sndrender/wav_render.h"
#include "sound/object_read.h"

namespace sndrender {

// A sound plays in pieces of ticks [p x ticks, (p + 1) x ticks), each
// played by an emulator of its own from the chip's state at its first
// tick (vgm_write's from): each channel's note sounding there at its pitch
// and attenuation (as shaped at that tick), the noise's mode, tone 3's
// pitch that the noise may take; the tones' oscillators start at their
// first phase and the noise's shift register afresh, as after power-up.
// Piece 0 holds the very samples one emulator plays from the start.
namespace pieces {
inline constexpr std::int64_t ticks = 5 * 60 * sound::ticks_per_second;  // 5 minutes
static_assert(ticks % sound::ticks_per_second == 0, "a piece starts on a frame at every rate");
}  // namespace pieces

// What libgme 0.6.3 plays of one channel alone at attenuation 0 at its
// loudest, at any rate (bench/README.md): a tone at the edge after a half
// period that followed silence, the noise at the edge after a run of one
// level, its high-pass filter having settled.  Of 32,767.
namespace levels {
inline constexpr int tone_peak = 12484;
inline constexpr int noise_peak = 13744;
// Eighths: every channel sounds at 5/8 of libgme's level (-4.1 dB), so that
// the four at their loudest at once fit 16 bits.
inline constexpr int gain_eighths = 5;
static_assert((sound::tone_channel_count * tone_peak + noise_peak) * gain_eighths / 8 < 32767);
}  // namespace levels

// Frames at rate Hz of a piece.
constexpr std::int64_t piece_frames(int rate) { return pieces::ticks / sound::ticks_per_second * rate; }

// A block of every channel's samples, channel k's at index k - 1; null for
// a channel not rendered, which plays nothing.
using tracks_sink =
    std::function<void(const std::array<const std::int16_t*, sound::channel_count>& tracks, std::size_t count)>;

// Frames [from, from + frames) at rate Hz of each channel of channels (bit
// k-1 for channel k) that plays a note above silence as shaping plays it,
// alone as vgm_write's channels = 1 << (k - 1) has it play (the noise keeps
// tone 3's pitch where its setting takes it), in pieces, each sample at
// levels::gain_eighths / 8 of libgme's, rounded half away from zero:
// handed to put a block at a time, in order.  A frame's samples do not
// depend on the span asked for.  The channels play side by side from the
// first frame of from's piece, each on a thread of its own (on the calling
// thread where none is to be had), a few blocks ahead of put; cancelled is
// asked on the calling thread before each block and every 10 ms while it
// waits, and stops it with render_cancelled.  Errors of libgme or of put
// throw as they come.
void tracks_render(const sound::sound_object& object, const player& shaping, int rate, unsigned channels,
                   std::int64_t from, std::int64_t frames, const tracks_sink& put, const cancel_check& cancelled = {});

}  // namespace sndrender
