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

// While one lives, fail() in its thread prints nothing: the message is
// only the run_error's, for a caller (a server) that words it itself.
class fail_quietly {
public:
    fail_quietly();
    ~fail_quietly();
    fail_quietly(const fail_quietly&) = delete;
    fail_quietly& operator=(const fail_quietly&) = delete;

private:
    bool was_;
};

// How a file that cannot be opened is reported: "main(): unable to open
// input" as sndpack and sndunpack have always said it (scripts rely on
// it), or with the file's name and the system's reason, as the newer
// tools say it.  For the whole run; plain until set.
enum class open_report { plain, named };
void open_report_set(open_report style);

// Prints "main(): unable to open <what>" (what: "input" or "output"), or
// "main(): unable to open <what> \"<path>\": <strerror(error)>" (the path
// terminal_safe), and throws it as a run_error.
[[noreturn]] void open_fail(const char* what, const char* path, int error);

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
