/*
 * Turns a failure into one message that is formatted, printed unless its thread is quiet, and
 * thrown; the quiet flag is per thread, the open style shared by all threads.
 */
#include "lib/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "lib/text.h"

namespace {
thread_local bool quiet = false;
}  // namespace

// Keeping the previous value lets these nest: when an inner one ends, the thread stays quiet for
// the outer.
fail_quietly::fail_quietly() : was_(quiet) { quiet = true; }
fail_quietly::~fail_quietly() { quiet = was_; }

void fail(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs its own copy.
    std::va_list again;
    va_copy(again, args);
    std::string message(static_cast<std::size_t>(std::vsnprintf(nullptr, 0, format, args)), '\0');
    va_end(args);
    std::vsnprintf(message.data(), message.size() + 1, format, again);
    va_end(again);
    if (!quiet)
        std::fputs(message.c_str(), stdout);
    throw run_error(message);
}

namespace {
open_report open_style = open_report::plain;
}  // namespace

void open_report_set(open_report style) { open_style = style; }

void open_fail(const char* what, const char* path, int error)
{
    if (open_style == open_report::plain)
        fail("%s(): unable to open %s\n", "main", what);
    fail("%s(): unable to open %s \"%s\": %s\n", "main", what, terminal_safe(path).c_str(), std::strerror(error));
}
