// The one error that ends a tool's run.
#pragma once

#include <cstdio>
#include <new>
#include <stdexcept>

// Thrown after its message has been printed to standard output; the
// tool's run catches it and returns -1.  what() is the printed text.
struct run_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Prints the printf-style message to standard output, then throws it
// as a run_error.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Calls body, which returns the run's exit status.  A run_error ends the
// run with -1, and so does running out of memory, with "main(): out of
// memory".
template <typename Body>
int run_guarded(Body&& body)
{
    try {
        return body();
    } catch (const run_error&) {
        return -1;
    } catch (const std::bad_alloc&) {
        std::printf("%s(): out of memory\n", "main");
        return -1;
    }
}
