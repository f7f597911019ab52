// The compiler's command line.
#pragma once

#include <array>
#include <optional>

#include "lib/param.h"

namespace sndpack {

struct pack_config {
    const char* input;   // script path, pointing into argv
    const char* output;  // object path, pointing into argv
    bool verbose;
};

// Rows by position: input, output, help, verbose, positional.
inline constexpr int option_count = 5;
using option_table = std::array<param_desc, option_count>;

// A fresh table, every row unset: parse each one once.
option_table options_new();

// The run's configuration when input and output are given and help is not
// asked for (naming a stray positional argument, which is ignored).
// Otherwise prints what is missing and the usage text and returns nothing:
// the run then ends with status 0.
std::optional<pack_config> param_check(int pa_len, const param_desc* pa);

}  // namespace sndpack
