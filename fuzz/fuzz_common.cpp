#include "fuzz/fuzz_common.h"

#include <cstdio>

#include "format/sound_format.h"
#include "lib/error.h"
#include "sndpack/object_write.h"
#include "sndpack/script_read.h"
#include "sndunpack/script_write.h"
#include "sound/object_read.h"

void quiet_messages()
{
    // Only stdout is redirected, so what FUZZ_ASSERT prints on stderr still shows.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
}

std::optional<bytes> compile(std::string script)
{
    // The stream reads script's own buffer, which must stay unchanged until the fclose.
    std::FILE* scr = ::fmemopen(script.data(), script.size(), "r");
    if (scr == nullptr)  // an empty buffer
        scr = std::fopen("/dev/null", "r");
    std::optional<bytes> object;
    try {
        song_ptr song = sndpack::script_read(scr);
        sound::object_image image = sndpack::object_write(song.get());
        bool fits = true;
        // One channel starting past max_offset leaves the result empty, though nothing was thrown.
        for (std::uint32_t start : image.channel_start)
            fits = fits && start <= sound::max_offset;
        if (fits)
            object = std::move(image.bytes);
    } catch (const run_error&) {
    }
    std::fclose(scr);
    return object;
}

std::optional<std::string> decompile(const bytes& object)
{
    try {
        // A run_error from either the reading or the writing ends in nullopt.
        return sndunpack::script_write(sound::object_read(object));
    } catch (const run_error&) {
        return std::nullopt;
    }
}
