#include "sndunpack/run.h"

#include <optional>

#include "lib/common.h"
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
    if (!out.open(config.output))
        fail("%s(): unable to open output\n", "main");
    if (!out.write(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()) || !out.commit())
        fail("%s(): unable to write output\n", "main");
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
        std::optional<std::vector<std::uint8_t>> data = file_load(config->input);
        if (!data)
            fail("%s(): unable to open input\n", "main");
        script_save(*config, script_write(object_read(*data)));
        return 0;
    });
}

}  // namespace sndunpack
