// The studio's server: its page and its interface, on 127.0.0.1 only.
#pragma once

#include <string>

namespace sndstudio {

struct studio_config {
    std::string game;   // the game's folder, or empty
    std::string file;   // a script or object saved back in place, or empty
    int port = 0;       // 0: a free one
    bool verbose = false;
};

// Serves until SIGINT or SIGTERM; prints "http://127.0.0.1:PORT/?t=TOKEN"
// as its first line once it listens.  Prints "main(): ..." and throws
// run_error when it cannot listen.
void studio_serve(const studio_config& config);

}  // namespace sndstudio
