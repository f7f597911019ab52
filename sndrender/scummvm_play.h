// A sound as ScummVM plays it: run headless on a one-sound game laid out
// in a private temporary folder, its audio captured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/object_read.h"

namespace sndrender {

// The ScummVM to run: the program AGISND_SCUMMVM names where it is set,
// else scummvm on PATH, else /usr/games/scummvm; prints "main(): -a
// scummvm needs ScummVM: apt-get install scummvm" and throws run_error
// where that is not an executable file.
std::string scummvm_program();

// The sound's channels of channels (bit k-1 for channel k) as ScummVM
// plays them at rate Hz, 16-bit mono: the frames of its ticks (wav_frames)
// from its first sample that is not silence, in ScummVM's own time (it
// plays a little fast, so the end is silence). The game, HOME and the XDG
// folders lie in a folder made under TMPDIR (or /tmp), removed after, as
// it fails or not. A run ScummVM crashes in before it has played the
// sound's length is run again, a few runs at most; one that fails
// otherwise or plays no sound prints "main(): ScummVM ...: <its last
// lines>" and throws run_error.
std::vector<std::int16_t> scummvm_render(const sound::sound_object& object, unsigned channels, int rate);

}  // namespace sndrender
