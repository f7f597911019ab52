/*
 * Describes the command line as a table, and turns the parsed table into an unpack_config.
 * options_new gives the unset rows; once they are parsed, param_check returns the paths, or
 * nothing when the usage text was called for.
 */
#include "sndunpack/options.h"

#include <cstdio>

namespace sndunpack {
namespace {

// Each name is a row's index in options_new, so the two must keep the same order.
enum { opt_input, opt_output, opt_help, opt_verbose, opt_type, opt_stray };

constexpr const char* version = "v1.0";

void print_usage()
{
    std::printf("sndunpack %s by Orlendt\n", version);
    std::fputs("decompile agi sound objects (.aso) to agi sound scripts (.ass)\n"
               "(no.. i don't think the names are funny.)\n"
               "\n"
               "-i, -input = input object name\n"
               "-o, -output = output script name\n"
               "-t, -type = type of info to represent notes (not implemented yet)\n"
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
        {'t', "type", nullptr, param_unset, param_takes_data},
        {0, nullptr, nullptr, param_unset, param_takes_data},
    }};
}

std::optional<unpack_config> param_check(int pa_len, const param_desc* pa)
{
    (void)pa_len;
    if (param_usage_wanted(pa[opt_help], pa[opt_input], pa[opt_output], print_usage))
        return std::nullopt;
    // Reached only when the run goes ahead, so a stray argument goes unmentioned beside the usage
    // text.
    param_report_stray(pa[opt_stray]);
    return unpack_config{pa[opt_input].data, pa[opt_output].data, pa[opt_verbose].set == param_given};
}

}  // namespace sndunpack
