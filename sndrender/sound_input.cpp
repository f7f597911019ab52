/*
 * Yields a sound object's bytes from a script or an object file, refusing files that import_hint
 * recognises as another kind.
 */
#include "sndrender/sound_input.h"

#include <string>

#include "lib/error.h"
#include "lib/file_kind.h"
#include "lib/text.h"
#include "sndpack/script_check.h"
#include "sound/object_read.h"

namespace sndrender {

std::vector<std::uint8_t> sound_input(const char* path, bool script, bool verbose)
{
    if (script)
        return sndpack::script_compile_checked(path, verbose);
    std::vector<std::uint8_t> bytes = sound::object_load(path);
    // An empty hint means the bytes are passed on.
    if (std::string hint = import_hint(terminal_safe(path), bytes); !hint.empty())
        fail("%s(): %s\n", "main", hint.c_str());
    return bytes;
}

}  // namespace sndrender
