// Object bytes to script text.  An object the decompiler accepts gives a
// script that compiles (unless its channels, laid back to back, no longer
// fit 16-bit offsets), and the compiled object holds the same notes.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_common.h"
#include "sound/object_read.h"

namespace {

bool same_notes(const sound::object_channel& a, const sound::object_channel& b)
{
    if (a.notes.size() != b.notes.size())
        return false;
    for (std::size_t i = 0; i < a.notes.size(); i++) {
        const auto& x = a.notes[i];
        const auto& y = b.notes[i];
        if (x.duration != y.duration || x.value != y.value || x.attenuation != y.attenuation || x.white != y.white)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quiet_messages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    bytes object(data, data + size);
    std::optional<std::string> script = decompile(object);
    if (!script)
        return 0;

    std::size_t notes = 0;
    sound::sound_object decoded = sound::object_read(object);
    for (const auto& channel : decoded)
        notes += channel.notes.size();
    std::optional<bytes> again = compile(*script);
    if (5 * notes + 16 <= 0xFFFF)
        FUZZ_ASSERT(again.has_value());
    if (!again)
        return 0;

    sound::sound_object round = sound::object_read(*again);
    for (int k = 0; k < 4; k++)
        FUZZ_ASSERT(same_notes(decoded[k], round[k]));
    return 0;
}
