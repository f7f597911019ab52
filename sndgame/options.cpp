/*
 * Turns the command line into a game_config, or prints the usage and returns nothing. options_new
 * supplies the table of options, and param_check reads the filled table by the positions of the
 * enum below. It first counts the actions and looks for missing companions, then settles the
 * action with its sound number and output form, and last the options that depend on that form.
 * Values that do not fit end in fail, with a message naming what is accepted.
 */
#include "sndgame/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "format/game_format.h"
#include "lib/common.h"
#include "lib/error.h"
#include "sndrender/standard_output.h"

namespace sndgame {
namespace {

// These index the table of options_new, so both must keep the same order; opt_stray is its closing
// row, the one without a letter. A new option goes in at the same place in each.
enum {
    opt_game, opt_list, opt_extract, opt_put, opt_delete, opt_rebuild, opt_input, opt_output, opt_kind, opt_as, opt_rate,
    opt_channels, opt_help, opt_verbose, opt_stray
};

void print_usage()
{
    std::fputs("sndgame v1.0\n"
               "list, extract and put the sounds in an agi game's resource files\n"
               "\n"
               "-g, -game = the game's folder\n"
               "-l, -list = list the game's sounds\n"
               "-x, -extract = extract sound n (0 to 255), or all, to the output\n"
               "-p, -put = put the input in the game as sound n (0 to 255)\n"
               "-d, -delete = remove sound n (0 to 255) from the game's directory\n"
               "-b, -rebuild = rewrite the VOL files with only the resources the directories name\n"
               "-i, -input = input object name, or script name ending in .ass\n"
               "-o, -output = output name ending in .aso, .ass or any of sndrender's endings (.wav, .ogg,\n"
               "              .html ...), or - for a wav on standard output (-x 2 -o - | aplay);\n"
               "              for all, a folder, or one page ending in .html\n"
               "-k, -kind = with -x all to a folder, each sound's ending: aso (default), ass or sndrender's\n"
               "-a, -as = play as an interpreter does: its version (2.917 ...), pc or scummvm (default: the game's)\n"
               "-r, -rate = the sample rate of what is rendered, as in sndrender\n"
               "-c, -channels = the channels that sound, as digits 1 to 4 (default 1234)\n"
               "-h, -help = print the help message\n"
               "-v, -verbose = print interesting messages that correspond with the current activity.\n",
               stdout);
}

// The sound number that option (-x, -p or -d) gives in text.
int sound_of(const char* text, char option)
{
    // The whole text must be one to three digits: "7" and "007" both give 7, while "", "12a", "-1"
    // and "0012" become -1 and are refused. The limit of three also keeps atoi from overflowing.
    std::size_t digits = std::strspn(text, "0123456789");
    int n = digits > 0 && digits <= 3 && text[digits] == '\0' ? std::atoi(text) : -1;
    if (n < 0 || n >= game::max_resources)
        fail("%s(): -%c %s: sounds are numbered 0 to %d%s\n", "param_check", option, param_shown(text).c_str(),
             game::max_resources - 1, option == 'x' ? ", or all" : "");
    return n;
}

// What name's ending makes of a sound: an object, a script, or a kind
// sndrender renders; false, and config as it was, for any other ending.
bool form_set(game_config& config, const char* name)
{
    // The endings of this program are tried before sndrender's. Only the rendered form sets kind.
    if (name_ends_with(name, ".aso")) {
        config.made = form::object;
    } else if (name_ends_with(name, ".ass")) {
        config.made = form::script;
    } else if (std::optional<sndrender::output_kind> kind = sndrender::output_kind_of(name)) {
        config.made = form::rendered;
        config.kind = *kind;
    } else {
        return false;
    }
    return true;
}

// -x all to a file of file.made's form (not a page): refused, with the -k
// that makes every sound of that form.
[[noreturn]] void fail_all_to_file(const game_config& file)
{
    // The refusal suggests the -k that matches the file asked for: an output of "all.ass" leads to
    // "-k ass". The + 1 below skips the ending's dot, since -k is given without one.
    const char* ending = file.made == form::object   ? ".aso"
                         : file.made == form::script ? ".ass"
                                                     : sndrender::ending_of(file.kind);
    const char* words = file.made == form::object   ? "an object"
                        : file.made == form::script ? "a script"
                                                    : sndrender::kind_words(file.kind);
    fail("%s(): -x all writes a folder, or one page (.html); -k %s makes every sound %s\n", "param_check",
         ending + 1, words);
}

}  // namespace

option_table options_new()
{
    // Each row starts unset. Switches are later recognised by their set field, and options that
    // take data by their data pointer.
    return {{
        {'g', "game", nullptr, param_unset, param_takes_data},
        {'l', "list", nullptr, param_unset, param_switch},
        {'x', "extract", nullptr, param_unset, param_takes_data},
        {'p', "put", nullptr, param_unset, param_takes_data},
        {'d', "delete", nullptr, param_unset, param_takes_data},
        {'b', "rebuild", nullptr, param_unset, param_switch},
        {'i', "input", nullptr, param_unset, param_takes_data},
        {'o', "output", nullptr, param_unset, param_takes_data},
        {'k', "kind", nullptr, param_unset, param_takes_data},
        {'a', "as", nullptr, param_unset, param_takes_data},
        {'r', "rate", nullptr, param_unset, param_takes_data},
        {'c', "channels", nullptr, param_unset, param_takes_data},
        {'h', "help", nullptr, param_unset, param_switch},
        {'v', "verbose", nullptr, param_unset, param_switch},
        {0, nullptr, nullptr, param_unset, param_takes_data},
    }};
}

std::optional<game_config> param_check(int pa_len, const param_desc* pa)
{
    (void)pa_len;
    bool help = pa[opt_help].set == param_given;
    // Each comparison adds 0 or 1, so "-l -p 3" counts 2 and is refused further down, unless help
    // was asked for.
    int actions = (pa[opt_list].set == param_given) + (pa[opt_extract].data != nullptr) +
                  (pa[opt_put].data != nullptr) + (pa[opt_delete].data != nullptr) +
                  (pa[opt_rebuild].set == param_given);
    const char* input = pa[opt_input].data;
    const char* output = pa[opt_output].data;
    // Extracting needs an output and putting needs an input; the other actions need only the
    // game's folder.
    bool missing = pa[opt_game].data == nullptr || actions == 0 ||
                   (pa[opt_extract].data != nullptr && output == nullptr) ||
                   (pa[opt_put].data != nullptr && input == nullptr);
    if (!help && actions > 1)
        fail("%s(): one action at a time: -l, -x, -p, -d or -b\n", "param_check");
    if (help || missing) {
        // Each missing thing gets its own line before the usage. With -h the usage comes alone,
        // whatever else was given.
        if (!help) {
            if (pa[opt_game].data == nullptr)
                std::printf("%s(): game folder not defined\n\n", "param_check");
            if (actions == 0)
                std::printf("%s(): action not defined\n\n", "param_check");
            if (pa[opt_extract].data != nullptr && output == nullptr)
                std::printf("%s(): output file not defined\n\n", "param_check");
            if (pa[opt_put].data != nullptr && input == nullptr)
                std::printf("%s(): input file not defined\n\n", "param_check");
        }
        print_usage();
        return std::nullopt;
    }

    game_config config;
    config.game = pa[opt_game].data;
    // Listing is the starting value, so the chain below has no branch for -l. The sound stays -1
    // for actions that concern no single sound.
    config.what = action::list;
    config.sound = -1;
    config.input = input;
    config.output = output;
    config.script = false;
    config.verbose = pa[opt_verbose].set == param_given;
    const char* kind = pa[opt_kind].data;
    if (const char* n = pa[opt_extract].data) {
        // "all" is taken in any case; other text must be a number that sound_of accepts.
        config.what = strcasecmp(n, "all") == 0 ? action::extract_all : action::extract;
        if (config.what == action::extract) {
            config.sound = sound_of(n, 'x');
            // Asked before form_set, because "-" has no ending to judge by. Standard output is
            // fixed to wav.
            if (sndrender::dash_output(output)) {
                sndrender::dash_output_check(output);
                config.made = form::rendered;
                config.kind = sndrender::output_kind::wav;
                config.to_stdout = true;
            } else if (!form_set(config, output)) {
                fail("%s(): output must end in .aso, .ass or one of sndrender's: %s\n", "param_check",
                     sndrender::endings_text().c_str());
            }
        } else if (sndrender::dash_output(output)) {
            // For all sounds the output is judged in order: standard output is refused, .html
            // makes one page, any other known file ending is refused, and what remains is taken as
            // a folder.
            fail("%s(): -x all writes a folder, or one page (.html), not to standard output\n", "param_check");
        } else if (name_ends_with(output, ".html")) {
            // The page has to be recognised before form_set sees the name, or a .html output could
            // be refused as a single file.
            config.page = true;
            config.made = form::rendered;
            config.kind = sndrender::output_kind::html;
        } else if (game_config file; form_set(file, output)) {
            // The output's form went into a scratch config, so config keeps its default form for a
            // folder.
            fail_all_to_file(file);
        } else if (kind != nullptr && !form_set(config, (std::string(".") + kind).c_str())) {
            // -k is given without a dot, and form_set expects one: "ogg" is tried as ".ogg".
            // Without -k, the form game_config starts with is kept.
            fail("%s(): -k %s: kinds are aso, ass, %s\n", "param_check", param_shown(kind).c_str(),
                 sndrender::endings_text(false).c_str());
        }
    } else if (const char* p = pa[opt_put].data) {
        config.what = action::put;
        config.sound = sound_of(p, 'p');
        // An input with any other ending is taken as an object.
        config.script = name_ends_with(input, ".ass");
    } else if (const char* d = pa[opt_delete].data) {
        config.what = action::remove;
        config.sound = sound_of(d, 'd');
    } else if (pa[opt_rebuild].set == param_given) {
        config.what = action::rebuild;
    }
    // Refused rather than ignored: a single output shows its form by its ending, and a page is
    // always html.
    if (kind != nullptr && (config.what != action::extract_all || config.page))
        fail("%s(): -k applies to -x all into a folder\n", "param_check");
    // Taken only now, when the branches above have settled the form and the kind.
    bool rendered = config.made == form::rendered;
    // The kind is passed along only when something is rendered; otherwise player_option gets none.
    if (const char* as = pa[opt_as].data)
        config.shaping = sndrender::player_option(as, rendered ? std::optional(config.kind) : std::nullopt);
    // The rate is worked out for the chosen kind, even when -r is absent and its data is null. For
    // objects and scripts -r is not read.
    if (rendered)
        config.rate = sndrender::rate_of(config.kind, pa[opt_rate].data);
    if (const char* channels = pa[opt_channels].data)
        config.channels = sndrender::channels_of(channels);
    // Stray arguments are reported last, after the checks of the options themselves have passed.
    param_report_stray(pa[opt_stray]);
    return config;
}

}  // namespace sndgame
