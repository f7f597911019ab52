#include "sndrender/run.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include "lib/error.h"
#include "sndrender/options.h"
#include "sndrender/render.h"
#include "sndrender/sound_input.h"
#include "sndunpack/object_read.h"

namespace sndrender {
namespace {

void print_channels(const sndunpack::sound_object& object)
{
    for (int k = 1; k <= sound::channel_count; k++) {
        std::int64_t ticks = sndunpack::channel_ticks(object[k - 1]);
        std::size_t notes = object[k - 1].notes.size();
        std::printf("%s(): channel %d: %zu %s, %" PRId64 " ticks (%0.2f s)\n", "main", k, notes,
                    notes == 1 ? "note" : "notes", ticks, static_cast<double>(ticks) / sound::ticks_per_second);
    }
}

// For -o -: the WAV goes to what standard output is, and everything the
// tool says to standard error instead.  Returns the WAV's descriptor.
int stdout_take()
{
    if (::isatty(STDOUT_FILENO) == 1)
        fail("%s(): standard output is a terminal: name a file or pipe to a player\n", "main");
    std::fflush(stdout);
    int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        fail("%s(): unable to open output\n", "main");
    return fd;
}

// Whether the arguments name standard output as the output ("-o -" or
// "-o -.wav", the option in any case).
bool dash_output_given(int argc, const char* const* argv)
{
    for (int i = 1; i + 1 < argc; i++) {
        const char* next = argv[i + 1];
        if ((strcasecmp(argv[i], "-o") == 0 || strcasecmp(argv[i], "-output") == 0) && next[0] == '-' &&
            (next[1] == '\0' || next[1] == '.'))
            return true;
    }
    return false;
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
        if (config->to_stdout && output_fd < 0)
            output_fd = stdout_take();
        sndunpack::sound_object object = sndunpack::object_read(sound_input(config->input, config->script, config->verbose));
        if (config->verbose) {
            print_channels(object);
            if (config->shaping.kind != player_kind::as_written)
                std::printf("%s(): %s\n", "main", config->shaping.description().c_str());
        }
        render_request request{config->kind, config->rate, config->channels, config->shaping,
                               std::filesystem::path(config->input).stem().string()};
        std::size_t size = render_save(request, object, config->output, output_fd);
        if (config->verbose)
            std::printf("%s(): wrote %zu bytes to \"%s\"\n", "main", size, config->output);
        return 0;
    });
}

}  // namespace sndrender
