// Saying which values of a script the chip cannot play as written, and
// what it plays instead; the sound stays what the compiler makes of it.
#pragma once

#include <cstdint>
#include <vector>

#include "sndpack/script_read.h"

namespace sndpack {

// A note_watch for script_read: for a tone below the lowest the chip
// plays (about 109.3 Hz) or above the highest, a count past 1023 or below
// 0, an attenuation outside 0..15 and a noise setting outside 0..3, one
// notice naming the line, the value and what it becomes ("main(): line 6:
// 100 Hz is below the lowest tone (109.3 Hz): it plays as count 95, 1177.5
// Hz"), the first ten of them; finish() then counts the rest.
class fit_report {
public:
    void operator()(const note_values& note);
    void finish();
    note_watch watch()
    {
        return [this](const note_values& note) { (*this)(note); };
    }

private:
    void say(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int said_ = 0;
};

// script_compile with a fit_report: the object sndpack makes of the
// script at path, its values that do not fit said as they are read.
std::vector<std::uint8_t> script_compile_fitted(const char* path, bool verbose);

}  // namespace sndpack
