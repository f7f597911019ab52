// The render run: an object or a script in, a VGM log or a WAV file out.
#pragma once

namespace sndrender {

// The whole sndrender run over a command line; everything it says goes to
// standard output (with -o -, which carries the WAV, to standard error).
// Returns 0 after a written output or the usage text, -1 after an error
// (a bad option value, an input that cannot be loaded, compiled or that
// does not fit its header, a failed render, an output that cannot be
// opened or written).
int run(int argc, const char* const* argv);

}  // namespace sndrender
