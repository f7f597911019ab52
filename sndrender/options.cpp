/*
 * Holds the renderer's option table and help text, and turns the filled table into a
 * render_config. The rows of options_new must have been filled from the command line before
 * param_check reads them by position. param_check settles the output kind first, because the rate
 * and the interpreter are judged against it; the parsing of those values is left to rate_of,
 * channels_of and player_option, which fail on a bad one.
 */
#include "sndrender/options.h"

#include <cstdio>
#include <string>

#include "format/sound_format.h"
#include "lib/common.h"
#include "lib/error.h"
#include "sndrender/interpreters.h"
#include "sndrender/standard_output.h"

namespace sndrender {
namespace {

// Indexes into the table of options_new: the two must keep the same order, or param_check reads
// another option's value.
enum { opt_input, opt_output, opt_rate, opt_channels, opt_as, opt_help, opt_verbose, opt_stray };

constexpr std::size_t help_width = 96;  // characters, at most, of a line of the help

// The help's -a line: the versions games shipped with, wrapped under the
// text after "= ".
std::string as_help()
{
    const std::string lead = "-a, -as = ", indent(lead.size(), ' ');
    std::string text = lead + "play as an interpreter does: its version (";
    std::size_t width = text.size();
    for (std::size_t i = 0; i < interpreter_versions.size(); i++) {
        std::string word = std::string(interpreter_versions[i]) + (i + 1 < interpreter_versions.size() ? "," : " ...),");
        // The 1 is for the space before the word. The first line reaches 93 characters with
        // "2.917,"; "2.936," would make it 100, so it opens the next line at the indent.
        if (width + 1 + word.size() > help_width) {
            text += "\n" + indent;
            width = indent.size();
        } else if (i > 0) {
            text += ' ';
            width++;
        }
        text += word;
        width += word.size();
    }
    return text + " pc or scummvm\n";
}

void print_usage()
{
    // The default rates are asked of rate_of with no text, the same call a run without -r makes,
    // so the help and the run agree.
    std::printf("sndrender v1.0\n"
                "render agi sound objects (.aso) or scripts (.ass) to vgm logs, audio files (.wav, .flac,\n"
                ".ogg, .opus, .mp3), midi files, piano rolls (.svg) or pages to watch and listen (.html)\n"
                "\n"
                "-i, -input = input object name, or script name ending in .ass\n"
                "-o, -output = output name ending in %s,\n"
                "              or - for a wav on standard output (sndrender -i x.aso -o - | aplay)\n"
                "-r, -rate = sample rate in hz: .wav, .flac and .ogg %s (default %d);\n"
                "            .opus and .html %s (default %d);\n"
                "            .mp3 %s (default %d)\n"
                "-c, -channels = the channels that sound, as digits 1 to %d (default 1234)\n"
                "%s"
                "-h, -help = print the help message\n"
                "-v, -verbose = print interesting messages that correspond with the current activity.\n",
                endings_text().c_str(), rates_text(output_kind::wav).c_str(), rate_of(output_kind::wav, nullptr),
                rates_text(output_kind::opus).c_str(), rate_of(output_kind::opus, nullptr),
                rates_text(output_kind::mp3).c_str(), rate_of(output_kind::mp3, nullptr), sound::channel_count,
                as_help().c_str());
}

}  // namespace

option_table options_new()
{
    return {{
        {'i', "input", nullptr, param_unset, param_takes_data},
        {'o', "output", nullptr, param_unset, param_takes_data},
        {'r', "rate", nullptr, param_unset, param_takes_data},
        {'c', "channels", nullptr, param_unset, param_takes_data},
        {'a', "as", nullptr, param_unset, param_takes_data},
        {'h', "help", nullptr, param_unset, param_switch},
        {'v', "verbose", nullptr, param_unset, param_switch},
        {0, nullptr, nullptr, param_unset, param_takes_data},
    }};
}

std::optional<render_config> param_check(int pa_len, const param_desc* pa)
{
    (void)pa_len;
    // Must come before the names are used: past this point both input and output are given.
    if (param_usage_wanted(pa[opt_help], pa[opt_input], pa[opt_output], print_usage))
        return std::nullopt;
    const char* input = pa[opt_input].data;
    const char* output = pa[opt_output].data;

    // Starting values: the kind is replaced below in each branch that goes on, 0xF lets all four
    // channels sound, and the empty player plays the sound as written.
    render_config config{input, output, output_kind::vgm, false, name_ends_with(input, ".ass"), default_rate, 0xF,
                         pa[opt_verbose].set == param_given, {}};
    std::optional<output_kind> kind = output_kind_of(output);
    // Tested before the missing kind, since a bare "-" has no ending and would otherwise be
    // refused.
    if (dash_output(output)) {
        dash_output_check(output);
        config.kind = output_kind::wav;
        config.to_stdout = true;
    } else if (!kind) {
        fail("%s(): output must end in %s\n", "param_check", endings_text().c_str());
    } else {
        config.kind = *kind;
    }
    // Needs the final kind, which decides both the default and the rates taken; null text, for no
    // -r, gives the default.
    config.rate = rate_of(config.kind, pa[opt_rate].data);
    if (pa[opt_channels].data != nullptr)
        config.channels = channels_of(pa[opt_channels].data);
    if (const char* as = pa[opt_as].data)
        config.shaping = player_option(as, config.kind);
    param_report_stray(pa[opt_stray]);
    return config;
}

}  // namespace sndrender
