// The game tool's run: list, extract, put or delete a game's sounds.
#pragma once

namespace sndgame {

// The whole sndgame run over a command line; everything it says goes to
// standard output (with -x N -o -, which carries the WAV, to standard
// error).  Returns 0 after the action or the usage text, -1 after an
// error (a bad option, no game in the folder, no such sound, a damaged
// sound or game where it matters, an input that is not a sound object, a
// file that cannot be written).
int run(int argc, const char* const* argv);

}  // namespace sndgame
