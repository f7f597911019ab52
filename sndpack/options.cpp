/*
 * Sets up the option rows for the parser and decides from the parsed rows whether there is a
 * compile to run. options_new gives the blank table, and param_check, called after parsing, reads
 * the rows by position and returns the paths or prints the usage text.
 */
#include "sndpack/options.h"

#include <cstdio>

namespace sndpack {
namespace {

// These index the rows of options_new, so both must keep the same order; otherwise param_check
// would take one option for another.
enum { opt_input, opt_output, opt_help, opt_verbose, opt_stray };

void print_usage()
{
    std::fputs("sndpack by Orlendt\n"
               "convert agi sound scripts (.ass) to agi sound objects (.aso)\n"
               "(no.. i don't think the names are funny.)\n"
               "\n"
               "-i, -input = input script name\n"
               "-o, -output = output object name\n"
               "-h, -help = print the help message\n"
               "-v, -verbose = print interesting messages that correspond with the current activity.\n",
               stdout);
}

}  // namespace

option_table options_new()
{
    return {{
        {'i', "input", nullptr, param_unset, param_takes_data},
        {'o', "output", nullptr, param_unset, param_takes_data},
        {'h', "help", nullptr, param_unset, param_switch},
        {'v', "verbose", nullptr, param_unset, param_switch},
        {0, nullptr, nullptr, param_unset, param_takes_data},
    }};
}

std::optional<pack_config> param_check(int pa_len, const param_desc* pa)
{
    (void)pa_len;
    bool help = pa[opt_help].set == param_given;
    // Help wins even when both paths are given: nothing is compiled then.
    if (!help && pa[opt_input].data != nullptr && pa[opt_output].data != nullptr) {
        param_report_stray(pa[opt_stray]);
        return pack_config{pa[opt_input].data, pa[opt_output].data, pa[opt_verbose].set == param_given};
    }

    param_report_missing(pa[opt_input], pa[opt_output]);  // help asked for or not
    print_usage();
    return std::nullopt;
}

}  // namespace sndpack
