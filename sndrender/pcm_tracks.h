// Each channel of a sound alone, as the chip plays it among the others:
// the tracks a player that mixes the channels itself takes.
#pragma once

#include <cstdint>
#include <vector>

#include "sndrender/player.h"
#include "sndrender/wav_render.h"
#include "sound/object_read.h"

namespace sndrender {

// The WAV file (16-bit PCM, four channels interleaved, at rate Hz) of
// frames [from, from + frames) of the sound played by shaping, track k
// holding chip channel k alone as tracks_render (track_render.h) plays it,
// in pieces: the noise keeps tone 3's pitch where its setting takes it.  A
// frame holds the same samples in every span that holds it, so spans
// joined are the span they make, and the four tracks summed are
// pcm_render's mix.  A span costs the frames of its piece up to its end: 5
// minutes at most before it, wherever it lies.  A channel that sounds no
// note is not rendered: its track is 0.  Refuses with "main(): sound too
// long to render" (run_error) where the WAV sizes do not hold the span;
// cancelled as tracks_render's, asked on the calling thread only.  from +
// frames is at most the sound's frames.
std::vector<std::uint8_t> tracks_wav(const sound::sound_object& object, const player& shaping, int rate,
                                     std::int64_t from, std::int64_t frames, const cancel_check& cancelled = {});

}  // namespace sndrender
