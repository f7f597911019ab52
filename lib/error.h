// The one error that ends a tool's run.
#pragma once

#include <stdexcept>

// Thrown after its message has been printed to standard output; the
// tool's run catches it and returns -1.  what() is the printed text.
struct run_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Prints the printf-style message to standard output, then throws it
// as a run_error.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
