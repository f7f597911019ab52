#include "sndunpack/run.h"

#include <optional>

#include "lib/error.h"
#include "lib/output_file.h"
#include "sndunpack/object_read.h"
#include "sndunpack/options.h"
#include "sndunpack/script_write.h"

namespace sndunpack {

namespace {

void script_save(const unpack_config& config, const std::string& script)
{
    output_file out;
    output_open(out, config.output);
    output_write(out, reinterpret_cast<const std::uint8_t*>(script.data()), script.size());
    output_commit(out);
}

}  // namespace

int run(int argc, const char* const* argv)
{
    return run_guarded([&] {
        option_table options = options_new();
        param_parse(argc, argv, option_count, options.data());
        std::optional<unpack_config> config = param_check(option_count, options.data());
        if (!config)
            return 0;
        script_save(*config, script_write(object_read(object_load(config->input))));
        return 0;
    });
}

}  // namespace sndunpack
