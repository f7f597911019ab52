// Saying what of a script the chip cannot play as written, and which of
// its lines are not what they look like; the sound stays what the
// compiler makes of it.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "sndpack/script_read.h"

namespace sndpack {

// A script_watch that names, with their line, as "main(): line 6: ...":
// - values the chip plays otherwise: a tone below the lowest it plays
//   (about 109.3 Hz) or above the highest, a count past 1023 or below 0,
//   an attenuation outside 0..15, a noise setting outside 0..3, a duration
//   outside 0..65534 ("100 Hz is below the lowest tone (109.3 Hz): it plays
//   as count 95, 1177.5 Hz");
// - slips: a field that is no number or a number followed by other text
//   ("duration \"30x\" is not a number: it reads as 30"), a line that
//   starts no channel ("\"tnoe\" starts no channel: tone or noise?"), a note
//   line of other than three or four fields, a note before the first
//   channel, a note line read as type a for want of a type.  Blank lines
//   are not slips.
// The first ten of each; finish() then counts the rest.  Each notice is a
// line to standard output, or appended to *out where out is given.
class script_check : public script_watch {
public:
    explicit script_check(std::string* out = nullptr) : out_(out) {}
    void note_read(const note_values& note) override;
    void line_skipped(int line, std::string_view text) override;
    void type_defaulted(int line) override;
    void finish();

private:
    void value_say(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void slip_say(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void say(int& said, const char* format, std::va_list args);
    void emit(const std::string& line);
    void field_check(int line, const char* name, std::string_view text);
    std::string* out_;
    int values_said_ = 0;
    int slips_said_ = 0;
};

// script_compile with a script_check: the object sndpack makes of the
// script at path, what of it does not fit or is a slip said as it is read.
std::vector<std::uint8_t> script_compile_checked(const char* path, bool verbose);

}  // namespace sndpack
