// The studio's run.
#pragma once

namespace sndstudio {

// Parses the command line and serves until ended; the exit status.
int run(int argc, const char* const* argv);

}  // namespace sndstudio
