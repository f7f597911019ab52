// Answers written as they are rendered: a long render holds a small part
// of itself at a time, goes only as fast as its client takes it, and
// stops once its client has gone (said as client_gone_status).
#pragma once

#include <cstdint>
#include <string>

#include <httplib.h>

#include "sndrender/player.h"
#include "sndrender/render.h"
#include "sound/object_read.h"

namespace sndstudio {

// res as sndrender::tracks_wav's WAV of frames [from, from + frames) at
// rate Hz, sized (Content-Length): its header, then its samples rendered
// a minute of them at a time, on the minute grid of the sound, as the
// client takes them (and from any offset, a range too).  A span too long
// for the WAV sizes refuses as tracks_wav does (run_error).
void tracks_answer(httplib::Response& res, sound::sound_object object, const sndrender::player& shaping, int rate,
                   std::int64_t from, std::int64_t frames);

// res as what sndrender::render_save writes of a WAV request, chunked:
// rendered into a pipe on a thread of its own, which stops at its next
// block once the answer has ended, whole or not.  A render that fails
// cuts the answer short (said as 500).
void wav_saved_answer(httplib::Response& res, const sndrender::render_request& request,
                      sound::sound_object object);

}  // namespace sndstudio
