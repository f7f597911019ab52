/*
 * Turns a script, from a file or from text in memory, into the bytes of a sound object. The script
 * is parsed into a song, object_write packs the song, and the image passes through object_checked
 * on its way out. A file is closed before packing begins, as the song no longer needs it.
 */
#include "sndpack/compile.h"

#include <cerrno>
#include <cstdio>

#include "lib/common.h"
#include "lib/error.h"
#include "lib/text.h"
#include "sndpack/object_write.h"
#include "sndpack/script_read.h"

namespace sndpack {
namespace {

song_ptr script_load(const char* path, bool verbose, script_watch* watch)
{
    if (verbose)
        std::printf("%s(): opening input file \"%s\"\n", "main", terminal_safe(path).c_str());
    std::FILE* scr = std::fopen(path, "r");
    // Saved at once, since later library calls may overwrite errno.
    int error = errno;
    // fopen for reading can succeed on a folder, so that case is turned into an open failure.
    if (scr != nullptr && file_is_folder(scr)) {
        std::fclose(scr);
        scr = nullptr;
        error = EISDIR;
    }
    if (scr == nullptr)
        open_fail("input", path, error);
    if (verbose)
        std::printf("%s(): parsing input file \"%s\"\n", "main", terminal_safe(path).c_str());

    song_ptr song;
    try {
        song = script_read(scr, watch);
    } catch (const run_error&) {
        // No destructor closes a plain FILE when the error passes through.
        std::fclose(scr);
        throw;
    }
    // Only a warning, as the song is already complete in memory.
    if (std::fclose(scr) != 0)
        std::printf("%s(): warning.  could not close input script\n", "main");
    return song;
}

}  // namespace

std::vector<std::uint8_t> script_text_compile(std::span<const std::uint8_t> text, script_watch* watch)
{
    song_ptr song = script_parse(std::string(text.begin(), text.end()), watch);
    return object_checked(object_write(song.get()));
}

std::vector<std::uint8_t> script_compile(const char* path, bool verbose, script_watch* watch)
{
    song_ptr song = script_load(path, verbose, watch);
    return object_checked(object_write(song.get()));
}

}  // namespace sndpack
