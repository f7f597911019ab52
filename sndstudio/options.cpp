/*
 * Describes the command line as a table and turns the filled table into a studio_config.
 * options_new gives the rows with nothing set; param_check reads them back by position once the
 * arguments are in, and either returns a configuration, prints the usage and returns nothing, or
 * fails. Fields whose option is absent keep an empty string or the default.
 */
#include "sndstudio/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/error.h"
#include "sndrender/player.h"

namespace sndstudio {
namespace {

// Each name is the index of its row in options_new, so the two must keep the same order.
enum { opt_game, opt_input, opt_port, opt_as, opt_help, opt_verbose, opt_stray };

void print_usage()
{
    std::fputs("sndstudio v1.0\n"
               "see, edit, hear and save a game's sounds in the browser, served on 127.0.0.1\n"
               "\n"
               "-g, -game = the game's folder\n"
               "-i, -input = or a script or object, told by its content, saved back in place as it is\n"
               "-p, -port = the port to listen on, 1 to 65535 (default: a free one)\n"
               "-a, -as = the interpreter's version (as 2.917), over what the game's files say\n"
               "-h, -help = print the help message\n"
               "-v, -verbose = print interesting messages that correspond with the current activity.\n",
               stdout);
}

}  // namespace

option_table options_new()
{
    return {{
        {'g', "game", nullptr, param_unset, param_takes_data},
        {'i', "input", nullptr, param_unset, param_takes_data},
        {'p', "port", nullptr, param_unset, param_takes_data},
        {'a', "as", nullptr, param_unset, param_takes_data},
        {'h', "help", nullptr, param_unset, param_switch},
        {'v', "verbose", nullptr, param_unset, param_switch},
        {0, nullptr, nullptr, param_unset, param_takes_data},
    }};
}

std::optional<studio_config> param_check(int pa_len, const param_desc* pa)
{
    (void)pa_len;
    const char* game = pa[opt_game].data;
    const char* input = pa[opt_input].data;
    // Tested before anything is validated, so -h prints the usage even beside a bad port or with
    // both a game and a file.
    if (pa[opt_help].set == param_given || (game == nullptr && input == nullptr)) {
        if (pa[opt_help].set != param_given)
            std::printf("%s(): game folder or input file not defined\n\n", "param_check");
        print_usage();
        return std::nullopt;
    }
    if (game != nullptr && input != nullptr)
        fail("%s(): a game or a file, not both\n", "param_check");
    studio_config config;
    config.game = game != nullptr ? game : "";
    config.file = input != nullptr ? input : "";
    config.verbose = pa[opt_verbose].set == param_given;
    if (const char* port = pa[opt_port].data) {
        std::size_t digits = std::strspn(port, "0123456789");
        // At most five digits keeps strtol far from overflow, and whatever is not plain digits
        // becomes 0, which the range test refuses: 8080 passes, while +80, 80x and 123456 do not.
        long value = digits > 0 && digits <= 5 && port[digits] == '\0' ? std::strtol(port, nullptr, 10) : 0;
        if (value < 1 || value > 65535)
            fail("%s(): -p %s: ports are 1 to 65535\n", "param_check", param_shown(port).c_str());
        config.port = static_cast<int>(value);
    }
    if (const char* as = pa[opt_as].data) {
        // player_of also knows players that are no interpreter version, so a value it accepts must
        // still be of the pcjr kind.
        std::optional<sndrender::player> stated = sndrender::player_of(as);
        if (!stated || stated->kind != sndrender::player_kind::pcjr)
            fail("%s(): -a %s: the game's interpreter is a version, as 2.917 or 3.002.149\n", "param_check",
                 param_shown(as).c_str());
        config.interpreter = as;
    }
    // Reached only when the options themselves have passed, so their errors come first.
    param_report_stray(pa[opt_stray]);
    return config;
}

}  // namespace sndstudio
