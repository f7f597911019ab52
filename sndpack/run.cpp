#include "sndpack/run.h"

#include <cstdio>

#include "format/sound_format.h"
#include "lib/error.h"
#include "lib/output_file.h"
#include "sndpack/object_write.h"
#include "sndpack/options.h"
#include "sndpack/script_read.h"

namespace sndpack {
namespace {

song_ptr script_load(const pack_config& config)
{
    if (config.verbose)
        std::printf("%s(): opening input file \"%s\"\n", "main", config.input);
    std::FILE* scr = std::fopen(config.input, "r");
    if (scr == nullptr)
        fail("%s(): unable to open input\n", "main");
    if (config.verbose)
        std::printf("%s(): parsing input file \"%s\"\n", "main", config.input);

    song_ptr song;
    try {
        song = script_read(scr);
    } catch (const run_error&) {
        std::fclose(scr);
        throw;
    }
    if (std::fclose(scr) != 0)
        std::printf("%s(): warning.  could not close input script\n", "main");
    return song;
}

// A header word holds 16 bits: no channel may start past byte 65535.
void check_fits(const object_image& image)
{
    for (int k = 1; k <= sound::channel_count; k++)
        if (image.channel_start[k - 1] > sound::max_offset)
            fail("%s(): sound too long: channel %d would start past byte 65535\n", "main", k);
}

void object_save(const pack_config& config, const object_image& image)
{
    if (config.verbose)
        std::printf("%s(): opening output file \"%s\"\n", "main", config.output);
    output_file out;
    if (!out.open(config.output))
        fail("%s(): unable to open output\n", "main");
    if (config.verbose)
        std::printf("%s(): writing to output file \"%s\"\n", "main", config.output);
    if (!out.write(image.bytes.data(), image.bytes.size()) || !out.commit())
        fail("%s(): unable to write output\n", "main");
}

}  // namespace

int run(int argc, const char* const* argv)
{
    option_table options = options_new();
    param_parse(argc, argv, option_count, options.data());
    std::optional<pack_config> config = param_check(option_count, options.data());
    if (!config)
        return 0;

    try {
        song_ptr song = script_load(*config);
        object_image image = object_write(song.get());
        check_fits(image);
        object_save(*config, image);
        return 0;
    } catch (const run_error&) {
        return -1;
    }
}

}  // namespace sndpack
