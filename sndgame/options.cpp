#include "sndgame/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "format/game_format.h"
#include "lib/common.h"
#include "lib/error.h"

namespace sndgame {
namespace {

enum { opt_game, opt_list, opt_extract, opt_put, opt_delete, opt_input, opt_output, opt_help, opt_verbose, opt_stray };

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
               "-i, -input = input object name, or script name ending in .ass\n"
               "-o, -output = output name ending in .aso or .ass, or the folder for all\n"
               "-h, -help = print the help message\n"
               "-v, -verbose = print interesting messages that correspond with the current activity.\n",
               stdout);
}

int sound_of(const char* text)
{
    std::size_t digits = std::strspn(text, "0123456789");
    int n = digits > 0 && digits <= 3 && text[digits] == '\0' ? std::atoi(text) : -1;
    if (n < 0 || n >= game::max_resources)
        fail("%s(): invalid sound number \"%s\": sounds are numbered 0 to 255\n", "param_check", text);
    return n;
}

}  // namespace

option_table options_new()
{
    return {{
        {'g', "game", nullptr, param_unset, param_takes_data},
        {'l', "list", nullptr, param_unset, param_switch},
        {'x', "extract", nullptr, param_unset, param_takes_data},
        {'p', "put", nullptr, param_unset, param_takes_data},
        {'d', "delete", nullptr, param_unset, param_takes_data},
        {'i', "input", nullptr, param_unset, param_takes_data},
        {'o', "output", nullptr, param_unset, param_takes_data},
        {'h', "help", nullptr, param_unset, param_switch},
        {'v', "verbose", nullptr, param_unset, param_switch},
        {0, nullptr, nullptr, param_unset, param_takes_data},
    }};
}

std::optional<game_config> param_check(int pa_len, const param_desc* pa)
{
    (void)pa_len;
    bool help = pa[opt_help].set == param_given;
    int actions = (pa[opt_list].set == param_given) + (pa[opt_extract].data != nullptr) +
                  (pa[opt_put].data != nullptr) + (pa[opt_delete].data != nullptr);
    const char* input = pa[opt_input].data;
    const char* output = pa[opt_output].data;
    bool missing = pa[opt_game].data == nullptr || actions == 0 ||
                   (pa[opt_extract].data != nullptr && output == nullptr) ||
                   (pa[opt_put].data != nullptr && input == nullptr);
    if (!help && actions > 1)
        fail("%s(): one action at a time: -l, -x, -p or -d\n", "param_check");
    if (help || missing) {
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

    game_config config{pa[opt_game].data, action::list, -1, input, output, false, pa[opt_verbose].set == param_given};
    if (const char* n = pa[opt_extract].data) {
        config.what = strcasecmp(n, "all") == 0 ? action::extract_all : action::extract;
        if (config.what == action::extract) {
            config.sound = sound_of(n);
            config.script = name_ends_with(output, ".ass");
            if (!config.script && !name_ends_with(output, ".aso"))
                fail("%s(): output must end in .aso or .ass\n", "param_check");
        }
    } else if (const char* p = pa[opt_put].data) {
        config.what = action::put;
        config.sound = sound_of(p);
        config.script = name_ends_with(input, ".ass");
    } else if (const char* d = pa[opt_delete].data) {
        config.what = action::remove;
        config.sound = sound_of(d);
    }
    param_report_stray(pa[opt_stray]);
    return config;
}

}  // namespace sndgame
