#include "sndstudio/run.h"

#include <cstdio>
#include <optional>

#include "lib/error.h"
#include "sndstudio/options.h"
#include "sndstudio/server.h"

namespace sndstudio {

int run(int argc, const char* const* argv)
{
    // Each line as it is printed, though standard output is a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return run_guarded([&] {
        option_table options = options_new();
        if (param_parse(argc, argv, option_count, options.data()) != 0)
            return -1;  // the parser has said what is wrong
        open_report_set(open_report::named);
        std::optional<studio_config> config = param_check(option_count, options.data());
        if (!config)
            return 0;
        studio_serve(*config);
        return 0;
    });
}

}  // namespace sndstudio
