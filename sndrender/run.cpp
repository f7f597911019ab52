/*
 * Carries one command line through to a written output: parse and check the options, load and
 * decode the sound, then hand a render_request to render_save. It all happens inside run_guarded,
 * whose result is the run's. The descriptor for standard output is taken at most once and stays -1
 * when the output goes to a path.
 */
#include "sndrender/run.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "lib/error.h"
#include "lib/text.h"
#include "sndrender/options.h"
#include "sndrender/render.h"
#include "sndrender/sound_input.h"
#include "sndrender/standard_output.h"
#include "sound/object_read.h"

namespace sndrender {
namespace {

void print_channels(const sound::sound_object& object)
{
    // Channels are numbered from 1 in what is printed but stored from index 0. All are listed,
    // including those the channel mask leaves out of the render.
    for (int k = 1; k <= sound::channel_count; k++) {
        std::int64_t ticks = sound::channel_ticks(object[k - 1]);
        std::size_t notes = object[k - 1].notes.size();
        std::printf("%s(): channel %d: %zu %s, %" PRId64 " ticks (%0.2f s)\n", "main", k, notes,
                    notes == 1 ? "note" : "notes", ticks, static_cast<double>(ticks) / sound::ticks_per_second);
    }
}

}  // namespace

int run(int argc, const char* const* argv)
{
    return run_guarded([&] {
        // With -o -, even a refusal of the command line goes to the terminal, not into the pipe.
        int output_fd = dash_output_given(argc, argv) ? stdout_take() : -1;
        option_table options = options_new();
        if (param_parse(argc, argv, option_count, options.data()) != 0)
            return -1;  // the parser has said what is wrong; nothing is read or written
        open_report_set(open_report::named);
        std::optional<render_config> config = param_check(option_count, options.data());
        if (!config)
            return 0;
        // Covers a request for standard output that the early look at the arguments did not find;
        // the test of output_fd keeps it from being taken twice.
        if (config->to_stdout && output_fd < 0)
            output_fd = stdout_take();
        sound::sound_object object = sound::object_read(sound_input(config->input, config->script, config->verbose));
        if (config->verbose) {
            print_channels(object);
            if (config->shaping.kind != player_kind::as_written)
                std::printf("%s(): %s\n", "main", config->shaping.description().c_str());
        }
        // The values follow the order of render_request's fields. The track name is the input's
        // file name without folder or last extension: "songs/theme.aso" gives "theme".
        render_request request{config->kind, config->rate, config->channels, config->shaping,
                               std::filesystem::path(config->input).stem().string()};
        std::size_t size = render_save(request, object, config->output, output_fd);
        if (config->verbose)
            std::printf("%s(): wrote %zu bytes to \"%s\"\n", "main", size, terminal_safe(config->output).c_str());
        return 0;
    });
}

}  // namespace sndrender
