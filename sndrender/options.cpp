#include "sndrender/options.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <cstring>

#include "format/sound_format.h"
#include "lib/common.h"
#include "lib/error.h"

namespace sndrender {
namespace {

enum { opt_input, opt_output, opt_rate, opt_channels, opt_as, opt_help, opt_verbose, opt_stray };

void print_usage()
{
    std::fputs("sndrender v1.0\n"
               "render agi sound objects (.aso) or scripts (.ass) to vgm logs, audio files (.wav, .flac,\n"
               ".ogg, .opus, .mp3), midi files, piano rolls (.svg) or pages to watch and listen (.html)\n"
               "\n"
               "-i, -input = input object name, or script name ending in .ass\n"
               "-o, -output = output name ending in .vgm, .wav, .flac, .ogg, .opus, .mp3, .mid, .svg or .html,\n"
               "              or - for a wav on standard output (sndrender -i x.aso -o - | aplay)\n"
               "-r, -rate = sample rate in hz: 8000 to 192000 (default 44100); .opus and .html 8000, 12000,\n"
               "            16000, 24000 or 48000 (default 48000); .mp3 the mpeg rates 8000 to 48000\n"
               "-c, -channels = the channels that sound, as digits 1 to 4 (default 1234)\n"
               "-a, -as = play as an interpreter does: its version (2.440, 2.917, 3.002.149 ...) or pc\n"
               "-h, -help = print the help message\n"
               "-v, -verbose = print interesting messages that correspond with the current activity.\n",
               stdout);
}

int rate_of(const char* text)
{
    long rate = 0;
    std::size_t digits = std::strspn(text, "0123456789");
    if (digits > 0 && digits <= 6 && text[digits] == '\0')
        rate = std::strtol(text, nullptr, 10);
    if (rate < min_rate || rate > max_rate)
        fail("%s(): invalid rate \"%s\"\n", "param_check", text);
    return static_cast<int>(rate);
}

unsigned channels_of(const char* text)
{
    unsigned mask = 0;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c < '1' || *c > '0' + sound::channel_count)
            fail("%s(): invalid channels \"%s\"\n", "param_check", text);
        mask |= 1u << (*c - '1');
    }
    if (mask == 0)
        fail("%s(): invalid channels \"%s\"\n", "param_check", text);
    return mask;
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
    if (param_usage_wanted(pa[opt_help], pa[opt_input], pa[opt_output], print_usage))
        return std::nullopt;
    const char* input = pa[opt_input].data;
    const char* output = pa[opt_output].data;

    render_config config{input, output, output_kind::vgm, false, name_ends_with(input, ".ass"), default_rate, 0xF,
                         pa[opt_verbose].set == param_given, {}};
    static constexpr struct {
        const char* ending;
        output_kind kind;
    } endings[] = {{".vgm", output_kind::vgm},   {".wav", output_kind::wav},   {".flac", output_kind::flac},
                   {".ogg", output_kind::ogg},   {".opus", output_kind::opus}, {".mp3", output_kind::mp3},
                   {".mid", output_kind::mid},   {".svg", output_kind::svg},   {".html", output_kind::html}};
    const auto* match = std::find_if(std::begin(endings), std::end(endings),
                                     [output](const auto& e) { return name_ends_with(output, e.ending); });
    bool dash = output[0] == '-' && (output[1] == '\0' || output[1] == '.');
    if (dash && (output[1] == '\0' || (match != std::end(endings) && match->kind == output_kind::wav))) {
        config.kind = output_kind::wav;
        config.to_stdout = true;
    } else if (dash) {
        fail("%s(): only a WAV goes to standard output\n", "param_check");
    } else if (match == std::end(endings)) {
        fail("%s(): output must end in .vgm, .wav, .flac, .ogg, .opus, .mp3, .mid, .svg or .html\n", "param_check");
    } else {
        config.kind = match->kind;
    }
    bool opus = config.kind == output_kind::opus || config.kind == output_kind::html;
    if (opus)
        config.rate = opus_default_rate;
    if (pa[opt_rate].data != nullptr) {
        config.rate = rate_of(pa[opt_rate].data);
        auto takes = [&config](const auto& rates) {
            return std::find(std::begin(rates), std::end(rates), config.rate) != std::end(rates);
        };
        if (opus && !takes(opus_rates))
            fail("%s(): %s takes a rate of %s\n", "param_check", match->ending, "8000, 12000, 16000, 24000 or 48000");
        if (config.kind == output_kind::mp3 && !takes(mp3_rates))
            fail("%s(): %s takes a rate of %s\n", "param_check", match->ending,
                 "8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000");
    }
    if (pa[opt_channels].data != nullptr)
        config.channels = channels_of(pa[opt_channels].data);
    if (const char* as = pa[opt_as].data) {
        std::optional<player> shaping = player_of(as);
        if (!shaping)
            fail("%s(): unknown interpreter \"%s\": give its version, as 2.917 or 3.002.149, or pc\n", "param_check",
                 as);
        if (config.kind == output_kind::mid || config.kind == output_kind::svg)
            fail("%s(): option -a applies to sound outputs, not to .mid or .svg\n", "param_check");
        config.shaping = *shaping;
    }
    param_report_stray(pa[opt_stray]);
    return config;
}

}  // namespace sndrender
