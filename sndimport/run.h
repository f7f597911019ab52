// The import run: a MIDI file in, a sound script or object out.
#pragma once

namespace sndimport {

// The whole sndimport run over a command line; everything it says goes to
// standard output.  Returns 0 after a written output or the usage text,
// -1 after an error (a bad option value, an input that cannot be loaded
// or is not a MIDI file of format 0 or 1, a sound too long for its
// header, an output that cannot be opened or written).
int run(int argc, const char* const* argv);

}  // namespace sndimport
