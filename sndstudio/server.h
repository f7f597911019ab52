// The studio's server: its page and its interface, on 127.0.0.1 only.
#pragma once

#include <string>

namespace sndstudio {

struct studio_config {
    std::string game;   // the game's folder, or empty
    std::string file;   // a script or object, saved back in place as what it is; or empty
    int port = 0;       // 0: a free one
    std::string interpreter;  // -a: the interpreter stated, over what the game's files say; or empty
    bool verbose = false;
};

// Serves until SIGINT or SIGTERM; prints "http://127.0.0.1:PORT/?t=TOKEN"
// as its first line once it listens.  Before it listens it finishes a
// change of several of the game's files that was cut off (holding the
// game, sndgame::game_lock), and refuses, with "main(): ..." and
// run_error, and with nothing served:
// - a game folder sndgame::game_folder::open refuses, with its message,
//   and one whose cut-off change the lock cannot finish or take;
// - a file that cannot be read ("unable to open input \"x\": ..."), and
//   one that is neither an object that decodes whole nor a text that
//   compiles, saying what it is ("tune.mid is a MIDI file: ...");
// - a port in use ("port 8080 is in use"), or one it cannot listen on.
// The port is never shared (no SO_REUSEPORT).  After the address, prints
// what sndrender says of a script file's slips and values; with verbose,
// that a cut-off change was finished, then each request ("GET
// /api/sound/3 200", less the token, terminal_safe) and each save, delete
// and rebuild.  Requests are answered side by side
// (sndstudio/connections.h), guarded (sndstudio/guards.h) and routed
// (sndstudio/routes.h); once ended, every render stops and every
// connection is closed.
void studio_serve(const studio_config& config);

}  // namespace sndstudio
