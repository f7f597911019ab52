// The decompile run: object file in, script file out.
#pragma once

namespace sndunpack {

// The whole sndunpack run over a command line; everything it says goes to
// standard output.  Returns 0 after a written script or the usage text,
// -1 after an error (the input could not be loaded or does not fit its
// own header, the output could not be opened or written).
int run(int argc, const char* const* argv);

}  // namespace sndunpack
