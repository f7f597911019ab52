// A file the studio edits in place: a script or a sound object, told by
// its content rather than its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sndstudio {

enum class file_form { object, script };

// The form of the sound in the file at path: an object that decodes whole,
// else a text that compiles with at least one channel (or none but blank
// lines and comments).  Anything else is refused with what it is (its
// name terminal_safe), and a file that cannot be read with its reason: "main(): tune.mid is a MIDI
// file: sndimport turns it into a script, which sndstudio -i edits";
// run_error.  What sndrender says of a script (its slips, the values the
// chip plays otherwise) is appended to notices, a line each.
file_form file_form_check(const std::string& path, std::string& notices);

// The file's sound as an object, read now in its form, a script compiled
// as sndpack compiles it.  Prints nothing: a file that cannot be read, or a
// script error, throws run_error with the message alone.
std::vector<std::uint8_t> file_object(const std::string& path, file_form form);

}  // namespace sndstudio
