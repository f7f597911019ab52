#include "sndrender/run.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "format/vgm_format.h"
#include "lib/error.h"
#include "lib/output_file.h"
#include "sndpack/compile.h"
#include "sndrender/options.h"
#include "sndrender/vgm_write.h"
#include "sndrender/wav_render.h"
#include "sndunpack/object_read.h"

namespace sndrender {
namespace {

std::vector<std::uint8_t> input_load(const render_config& config)
{
    return config.script ? sndpack::script_compile(config.input, config.verbose)
                         : sndunpack::object_load(config.input);
}

void print_channels(const sndunpack::sound_object& object)
{
    for (int k = 1; k <= sound::channel_count; k++) {
        std::int64_t ticks = sndunpack::channel_ticks(object[k - 1]);
        std::size_t notes = object[k - 1].notes.size();
        std::printf("%s(): channel %d: %zu %s, %" PRId64 " ticks (%0.2f s)\n", "main", k, notes,
                    notes == 1 ? "note" : "notes", ticks, static_cast<double>(ticks) / sound::ticks_per_second);
    }
}

std::size_t output_save(const render_config& config, const sndunpack::sound_object& object)
{
    vgm_options options;
    options.channels = config.channels;
    options.zero = config.kind == output_kind::wav ? zero_count::as_1023 : zero_count::as_stored;
    options.track_name = std::filesystem::path(config.input).stem().string();
    std::vector<std::uint8_t> vgm = vgm_write(object, options);

    output_file out;
    output_open(out, config.output);
    std::size_t size = vgm.size();
    if (config.kind == output_kind::vgm) {
        output_write(out, vgm.data(), vgm.size());
    } else {
        std::int64_t frames = wav_frames(sound_ticks(object), config.rate);
        wav_render(vgm, config.rate, frames, out);
        size = wav::header_bytes + static_cast<std::size_t>(frames) * wav::frame_bytes;
    }
    output_commit(out);
    return size;
}

}  // namespace

int run(int argc, const char* const* argv)
{
    return run_guarded([&] {
        option_table options = options_new();
        param_parse(argc, argv, option_count, options.data());
        std::optional<render_config> config = param_check(option_count, options.data());
        if (!config)
            return 0;
        sndunpack::sound_object object = sndunpack::object_read(input_load(*config));
        if (config->verbose)
            print_channels(object);
        std::size_t size = output_save(*config, object);
        if (config->verbose)
            std::printf("%s(): wrote %zu bytes to \"%s\"\n", "main", size, config->output);
        return 0;
    });
}

}  // namespace sndrender
