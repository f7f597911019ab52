// The decompiler's command line.
#pragma once

#include <array>
#include <optional>

#include "lib/param.h"

namespace sndunpack {

struct unpack_config {
    const char* input;   // object path, pointing into argv
    const char* output;  // script path, pointing into argv
    bool verbose;        // accepted; the run has nothing more to say
};

// Rows by position: input, output, help, verbose, type, positional.
inline constexpr int option_count = 6;
using option_table = std::array<param_desc, option_count>;

// A fresh table, every row unset: parse each one once.
option_table options_new();

// The run's configuration when input and output are given and help is not
// asked for (naming a stray positional argument, which is ignored; the
// data of -type is accepted and changes nothing).  Otherwise prints what
// is missing (unless help was asked for) and the usage text and returns
// nothing: the run then ends with status 0.
std::optional<unpack_config> param_check(int pa_len, const param_desc* pa);

}  // namespace sndunpack
