/*
 * Turns the command line into one pass of load, decode, format and save, run inside run_guarded,
 * which yields the exit status.
 */
#include "sndunpack/run.h"

#include <optional>

#include "lib/error.h"
#include "lib/output_file.h"
#include "sndunpack/options.h"
#include "sndunpack/script_write.h"
#include "sound/object_read.h"

namespace sndunpack {


int run(int argc, const char* const* argv)
{
    return run_guarded([&] {
        option_table options = options_new();
        param_parse(argc, argv, option_count, options.data());
        std::optional<unpack_config> config = param_check(option_count, options.data());
        if (!config)
            return 0;
        // The whole script exists before output_save is called, so bad input leaves the old output
        // alone.
        std::string script = script_write(sound::object_read(sound::object_load(config->input)));
        output_save(config->output, script.data(), script.size());
        return 0;
    });
}

}  // namespace sndunpack
