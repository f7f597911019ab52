/*
 * Parses the command line, compiles the named script in memory and saves the object, all inside
 * run_guarded, so that an error thrown by one step skips the steps after it.
 */
#include "sndpack/run.h"

#include <cstdio>

#include "lib/error.h"
#include "lib/output_file.h"
#include "lib/text.h"
#include "sndpack/compile.h"
#include "sndpack/options.h"

namespace sndpack {
namespace {

void object_save(const pack_config& config, const std::vector<std::uint8_t>& object)
{
    if (config.verbose)
        std::printf("%s(): opening output file \"%s\"\n", "main", terminal_safe(config.output).c_str());
    output_file out;
    output_open(out, config.output);
    if (config.verbose)
        std::printf("%s(): writing to output file \"%s\"\n", "main", terminal_safe(config.output).c_str());
    output_write(out, object.data(), object.size());
    output_commit(out);
}

}  // namespace

int run(int argc, const char* const* argv)
{
    return run_guarded([&] {
        option_table options = options_new();
        param_parse(argc, argv, option_count, options.data());
        std::optional<pack_config> config = param_check(option_count, options.data());
        // script_compile is evaluated before object_save is entered, so a script error comes
        // before the output is opened. Without a config nothing is compiled and the run still
        // returns 0.
        if (config)
            object_save(*config, script_compile(config->input, config->verbose));
        return 0;
    });
}

}  // namespace sndpack
