// Each channel of a sound alone, as the chip plays it among the others:
// the tracks a player that mixes the channels itself takes.
#pragma once

#include <cstdint>
#include <vector>

#include "sndrender/player.h"
#include "sndrender/wav_render.h"
#include "sndunpack/object_read.h"

namespace sndrender {

// The WAV file (16-bit PCM, four channels interleaved, at rate Hz) of
// frames [from, from + frames) of the sound played by shaping, track k
// holding chip channel k alone as vgm_write's channels = 1 << (k - 1) has
// it play: the noise keeps tone 3's pitch where its setting takes it.
// The four tracks summed, clamped to 16 bits, are pcm_render's mix of the
// whole sound within 4 at every frame, and a span holds the very samples
// of those frames in the whole render: each channel is played from frame
// 0, its prefix rendered and dropped (libgme's seek stops the oscillators
// while it skips, so their phase would differ), the channels at once on
// threads of their own; cancelled is asked on the calling thread only, at
// least every 10 ms.  A channel that sounds no
// note is not rendered: its track is 0.  Refuses with run_error, as
// pcm_render does, a span ending past what the emulator plays, and
// "main(): sound too long to render" where the WAV sizes do not hold it;
// cancelled as pcm_render's.  from + frames is at most the sound's frames.
std::vector<std::uint8_t> tracks_wav(const sndunpack::sound_object& object, const player& shaping, int rate,
                                     std::int64_t from, std::int64_t frames, const cancel_check& cancelled = {});

}  // namespace sndrender
