// The studio's command line.
#pragma once

#include <array>
#include <optional>

#include "lib/param.h"
#include "sndstudio/server.h"

namespace sndstudio {

// Rows by position: game, input, port, as, help, verbose, positional.
inline constexpr int option_count = 7;
using option_table = std::array<param_desc, option_count>;

option_table options_new();

// The run's configuration when a game or a file is given and help is not
// asked for; otherwise prints what is missing (unless help was asked for)
// and the usage text and returns nothing, for the run to end with status
// 0.  Both a game and a file, a port outside 1 to 65535, or an -a that is
// no interpreter's version sndrender::player_of takes ("pc" and "scummvm"
// neither), print "param_check(): ..." and throw run_error.
std::optional<studio_config> param_check(int pa_len, const param_desc* pa);

}  // namespace sndstudio
