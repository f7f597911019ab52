/*
 * Turns the option rows filled in by the command line parser into one import_config, or refuses
 * them with a message. options_new supplies the empty rows; once they are filled, param_check
 * decides between the usage text and a run, then hands the typed texts to config_of. There map_of
 * and small_number turn text into numbers, and a bad value ends in fail, which throws, so a
 * configuration that is returned has passed every check.
 */
#include "sndimport/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/common.h"
#include "lib/error.h"
#include "lib/param.h"

namespace sndimport {
namespace {

// Indexes into the table of options_new, which must list its rows in this same order: param_check
// finds each option by position alone, so a row moved in one place only would be read as another
// option.
enum {
    opt_input, opt_output, opt_map, opt_noise, opt_transpose, opt_arrange, opt_step, opt_help, opt_verbose, opt_stray
};

constexpr int midi_channels = 16;
constexpr int max_transpose = 48;  // semitones, four octaves

void print_usage()
{
    // The limits and defaults are typed out here and don't follow max_transpose,
    // default_noise_channel, min_step or max_step; a change to those needs one here too.
    std::fputs("sndimport v1.0\n"
               "import a midi file (.mid) or a vgm log (.vgm, .vgz) as an agi sound script (.ass) or object (.aso)\n"
               "\n"
               "-i, -input = input midi or vgm file name\n"
               "-o, -output = output name ending in .ass or .aso\n"
               "-m, -map = the midi channels of tone channels 1/2/3, as comma lists joined by / (\"1/2,3/\")\n"
               "-n, -noise = the midi channel of the noise channel, 0 for none (default 10)\n"
               "-t, -transpose = semitones added to every tone note, -48 to 48 (default 0)\n"
               "-A, -arrange = arrange every note for three voices: top line, arpeggio, bass\n"
               "-s, -step = ticks of each note of the arpeggio with -A, 1 to 8 (default 1)\n"
               "-h, -help = print the help message\n"
               "-v, -verbose = print interesting messages that correspond with the current activity.\n",
               stdout);
}

// A whole number of at most 3 digits, with an optional sign where signed,
// within [low, high]; nothing otherwise.
std::optional<int> small_number(const std::string& text, bool sign, int low, int high)
{
    // Steps over the sign for the digit count only; atoi below reads it again, so "-12" has at =
    // 1, two digits, and gives -12. A sign on its own leaves no digits and is refused.
    std::size_t at = sign && !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    std::size_t digits = std::strspn(text.c_str() + at, "0123456789");
    // The digits must reach the end of the text, so "12a" and "1 " are refused. Three at most
    // keeps atoi far from overflow, but counts leading zeros: "007" is 7, "0010" nothing.
    if (digits == 0 || digits > 3 || at + digits != text.size())
        return std::nullopt;
    int value = std::atoi(text.c_str());
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// "1/2,3/" -> {{1}, {2, 3}, {}}: three lists, each channel at most once.
std::array<std::vector<int>, sound::tone_channel_count> map_of(const char* text)
{
    std::array<std::vector<int>, sound::tone_channel_count> map;
    std::string rest = text;
    // Shared by all three lists, so a repeat is caught across them as well as within one. Indexed
    // by channel number from 1; slot 0 stays unused.
    bool seen[midi_channels + 1] = {};
    for (int k = 0; k < sound::tone_channel_count; k++) {
        std::size_t slash = rest.find('/');
        bool last = k == sound::tone_channel_count - 1;
        // The first two lists need a slash after them and the third must have none: "1/2" fails at
        // k = 1, "1/2/3/4" at k = 2.
        if ((slash == std::string::npos) != last)
            fail("%s(): -m %s: the map is three lists of MIDI channels joined by /, as 1/2,3/\n", "param_check",
                 param_shown(text).c_str());
        std::string list = last ? rest : rest.substr(0, slash);
        rest = last ? "" : rest.substr(slash + 1);
        // An empty list is allowed and feeds nothing. The <= lets a trailing comma through to one
        // more, empty item, which small_number refuses: "2," has size 2 and comes round with at =
        // 2.
        for (std::size_t at = 0; !list.empty() && at <= list.size();) {
            std::size_t comma = list.find(',', at);
            std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            std::optional<int> channel = small_number(item, false, 1, midi_channels);
            if (!channel)
                fail("%s(): -m %s: %s is not a MIDI channel 1 to %d\n", "param_check", param_shown(text).c_str(),
                     param_shown(item.c_str()).c_str(), midi_channels);
            if (seen[*channel])
                fail("%s(): -m %s: MIDI channel %d is named twice: it feeds one tone channel at most\n",
                     "param_check", param_shown(text).c_str(), *channel);
            seen[*channel] = true;
            map[static_cast<std::size_t>(k)].push_back(*channel);
            // Without this, npos + 1 would wrap to 0 and read the list again from its start.
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
    }
    return map;
}

}  // namespace

option_table options_new()
{
    // Data left at nullptr is how config_of knows an option wasn't given; the switches are read
    // from their set field instead.
    return {{
        {'i', "input", nullptr, param_unset, param_takes_data},
        {'o', "output", nullptr, param_unset, param_takes_data},
        {'m', "map", nullptr, param_unset, param_takes_data},
        {'n', "noise", nullptr, param_unset, param_takes_data},
        {'t', "transpose", nullptr, param_unset, param_takes_data},
        {'A', "arrange", nullptr, param_unset, param_switch},
        {'s', "step", nullptr, param_unset, param_takes_data},
        {'h', "help", nullptr, param_unset, param_switch},
        {'v', "verbose", nullptr, param_unset, param_switch},
        {0, nullptr, nullptr, param_unset, param_takes_data},
    }};
}

import_config config_of(const char* input, const char* output, const option_texts& given)
{
    // Filled by position, in the order of import_config's fields; arrange, step and size_only keep
    // the defaults given there.
    import_config config{input, output, name_ends_with(output, ".aso"), {}, false, default_noise_channel,
                         false, 0, false};
    if (!config.object && !name_ends_with(output, ".ass"))
        fail("%s(): output must end in .ass or .aso\n", "param_check");
    // Tests the pointer, not the text: "//" is a map of three empty lists and still sets mapped.
    if (const char* map = given.map) {
        config.map = map_of(map);
        config.mapped = true;
    }
    if (const char* noise = given.noise) {
        std::optional<int> channel = small_number(noise, false, 0, midi_channels);
        if (!channel)
            fail("%s(): -n %s: the noise takes a MIDI channel 1 to %d, or 0 for none\n", "param_check",
                 param_shown(noise).c_str(), midi_channels);
        config.noise_channel = *channel;
        config.noise_given = true;
    }
    if (const char* transpose = given.transpose) {
        std::optional<int> semitones = small_number(transpose, true, -max_transpose, max_transpose);
        if (!semitones)
            fail("%s(): -t %s: transpositions are whole semitones, %d to %d\n", "param_check",
                 param_shown(transpose).c_str(), -max_transpose, max_transpose);
        config.transpose = *semitones;
    }
    config.arrange = given.arrange;
    if (const char* step = given.step) {
        std::optional<int> ticks = small_number(step, false, min_step, max_step);
        if (!ticks)
            fail("%s(): -s %s: the arpeggio's step is %d to %d ticks\n", "param_check", param_shown(step).c_str(),
                 min_step, max_step);
        // Tested after the range, so a step of 9 without -A is told of the range first. Even the
        // default step of 1 is refused here when typed.
        if (!config.arrange)
            fail("%s(): -s %s: the arpeggio's step applies with -A\n", "param_check", param_shown(step).c_str());
        config.step = *ticks;
    }
    // Waits until both options are read, since -n may move or free the channel. The default counts
    // too: "10//" without -n clashes with noise channel 10, while -n 0 lets it pass.
    if (config.mapped && config.noise_channel != 0)
        for (const auto& list : config.map)
            for (int channel : list)
                if (channel == config.noise_channel)
                    fail("%s(): -m %s: MIDI channel %d feeds the noise channel (-n 0 for none)\n",
                         "param_check", param_shown(given.map).c_str(), channel);
    return config;
}

std::optional<import_config> param_check(int pa_len, const param_desc* pa)
{
    (void)pa_len;
    // Has to come first: config_of uses the input and output names without checking that they were
    // given.
    if (param_usage_wanted(pa[opt_help], pa[opt_input], pa[opt_output], print_usage))
        return std::nullopt;
    import_config config = config_of(pa[opt_input].data, pa[opt_output].data,
                                     {pa[opt_map].data, pa[opt_noise].data, pa[opt_transpose].data,
                                      pa[opt_arrange].set == param_given, pa[opt_step].data});
    config.verbose = pa[opt_verbose].set == param_given;
    param_report_stray(pa[opt_stray]);
    return config;
}

}  // namespace sndimport
