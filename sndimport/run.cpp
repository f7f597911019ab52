#include "sndimport/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <malloc.h>
#include <filesystem>
#include <optional>
#include <string_view>

#include "lib/common.h"
#include "lib/error.h"
#include "lib/output_file.h"
#include "lib/text.h"
#include "sndimport/import.h"
#include "sndimport/options.h"
#include "sndunpack/script_write.h"
#include "sound/object_read.h"

namespace sndimport {
namespace {

// The object, or its script after the comments.
void output_write(const import_config& config, const std::vector<std::uint8_t>& object, const std::string& comments)
{
    if (config.object) {
        output_save(config.output, object.data(), object.size());
    } else {
        std::string script = comments + sndunpack::script_write(sound::object_read(object));
        output_save(config.output, script.data(), script.size());
    }
}

}  // namespace

int run(int argc, const char* const* argv)
{
    // Memory freed while placing the notes makes room for the object:
    // memory the heap keeps (no block of its own for a large vector, none
    // given back) is touched once, and every page first touched costs a fault.
    constexpr int kept_bytes = 64 << 20;
    mallopt(M_MMAP_THRESHOLD, kept_bytes);
    mallopt(M_TRIM_THRESHOLD, kept_bytes);
    return run_guarded([&] {
        option_table options = options_new();
        if (param_parse(argc, argv, option_count, options.data()) != 0)
            return -1;  // the parser has said what is wrong; nothing is read or written
        open_report_set(open_report::named);
        std::optional<import_config> config = param_check(option_count, options.data());
        if (!config)
            return 0;
        std::optional<std::vector<std::uint8_t>> bytes = file_load(config->input);
        if (!bytes)
            open_fail("input", config->input, errno);
        imported result = import_bytes(std::move(*bytes), *config);
        // the verbose lines hold a VGM file's GD3 tag as it reads
        if (config->verbose)
            for (const auto& line : result.verbose)
                std::printf("%s(): %s\n", "main", terminal_safe(line).c_str());
        for (const auto& line : result.notices)
            std::printf("%s(): %s\n", "main", terminal_safe(line).c_str());
        output_write(*config, result.object, result.comments);
        return 0;
    });
}

}  // namespace sndimport
