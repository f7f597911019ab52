// Every output the renderer makes of a sound, for the tools that render.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sndrender/outputs.h"
#include "sndrender/player.h"
#include "sndrender/progress.h"
#include "sndrender/wav_render.h"
#include "sound/object_read.h"

namespace sndrender {

struct render_request {
    output_kind kind;
    int rate;                 // Hz, one the kind takes (rate_of)
    unsigned channels = 0xF;  // bit k-1 set: channel k sounds
    player shaping;           // how the heard kinds play it; .mid and .svg show the notes as written
    std::string track_name;   // the VGM's title, the MIDI file's track name, the roll's and the page's
};

// The output's bytes, whole.  Prints "main(): ..." and throws run_error
// where the sound does not fit the kind (too long to render) or an
// encoder fails; a MIDI file with notes above its range says so in a notice.
// The audio kinds ask cancelled before each block of samples and stop
// with render_cancelled once it says so.
std::vector<std::uint8_t> render_bytes(const render_request& request, const sound::sound_object& object,
                                       const cancel_check& cancelled = {});

// Writes the output to path (or, where fd >= 0, to that descriptor, which
// is closed) through the safe writer and returns its size in bytes.  A
// WAV file is streamed as it is rendered; a render that takes long shows
// its progress on a terminal.  Errors as render_bytes and the writer's:
// "main(): unable to open output" or "unable to write output".
std::size_t render_save(const render_request& request, const sound::sound_object& object, const char* path,
                        int fd = -1);

}  // namespace sndrender
