#include "sndimport/run.h"

#include <cstdio>
#include <malloc.h>
#include <filesystem>
#include <optional>

#include "format/midi_format.h"
#include "lib/common.h"
#include "lib/error.h"
#include "lib/midi_file.h"
#include "lib/output_file.h"
#include "sndimport/convert.h"
#include "sndimport/options.h"
#include "sndunpack/object_read.h"
#include "sndunpack/script_write.h"

namespace sndimport {
namespace {

void print_verbose(const midi::file_layout& file, const conversion& result)
{
    if (file.division & midi::division_smpte)
        std::printf("%s(): MIDI format %d, %zu tracks, division %d frames a second x %d ticks a frame\n", "main",
                    file.format, file.tracks.size(), -static_cast<std::int8_t>(file.division >> 8),
                    file.division & 0xFF);
    else
        std::printf("%s(): MIDI format %d, %zu tracks, division %u ticks a quarter\n", "main", file.format,
                    file.tracks.size(), unsigned{file.division});
    for (const auto& tempo : result.tempos)
        std::printf("%s(): tempo %s\n", "main", tempo.c_str());
    std::printf("%s(): mapping %s\n", "main", result.mapping.c_str());
    for (int k = 1; k <= sound::channel_count; k++) {
        int notes = result.notes[static_cast<std::size_t>(k - 1)];
        std::printf("%s(): channel %d: %d %s\n", "main", k, notes, notes == 1 ? "note" : "notes");
    }
}

std::string script_of(const import_config& config, const conversion& result)
{
    std::string name = std::filesystem::path(config.input).filename().string();
    std::string text = "# imported from \"" + name + "\"\n";
    if (result.tempos.empty())
        text += "# tempo: SMPTE time\n";
    for (const auto& tempo : result.tempos)
        text += "# tempo " + tempo + "\n";
    text += "# mapping " + result.mapping + "\n\n";
    return text + sndunpack::script_write(sndunpack::object_read(result.object));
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
        param_parse(argc, argv, option_count, options.data());
        std::optional<import_config> config = param_check(option_count, options.data());
        if (!config)
            return 0;
        std::optional<std::vector<std::uint8_t>> bytes = file_load(config->input);
        if (!bytes)
            fail("%s(): unable to open input\n", "main");
        midi::file_layout layout = midi::layout_read(*bytes);
        if (layout.format == 2)
            fail("%s(): MIDI format 2 is not supported\n", "main");
        conversion result = convert(std::move(*bytes), layout, *config);
        if (config->verbose)
            print_verbose(layout, result);
        for (int kind = 0; kind < change_kinds; kind++)
            if (int count = result.changes[static_cast<std::size_t>(kind)])
                std::printf("%s(): %s\n", "main", change_text(static_cast<change>(kind), count).c_str());

        if (config->object) {
            output_save(config->output, result.object.data(), result.object.size());
        } else {
            std::string script = script_of(*config, result);
            output_save(config->output, script.data(), script.size());
        }
        return 0;
    });
}

}  // namespace sndimport
