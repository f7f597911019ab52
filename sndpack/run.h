// The compile run: script file in, object file out.
#pragma once

namespace sndpack {

// The whole sndpack run over a command line; everything it says goes to
// standard output.  Returns 0 after a written object or the usage text,
// -1 after an error (the input or output could not be opened or written,
// a script error, a sound too long for its header).
int run(int argc, const char* const* argv);

}  // namespace sndpack
