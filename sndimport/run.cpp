#include "sndimport/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <malloc.h>
#include <filesystem>
#include <optional>
#include <string_view>

#include "format/midi_format.h"
#include "format/vgm_format.h"
#include "lib/common.h"
#include "lib/error.h"
#include "lib/gzip.h"
#include "lib/midi_file.h"
#include "lib/output_file.h"
#include "sndimport/convert.h"
#include "sndimport/options.h"
#include "sndimport/vgm_import.h"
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

std::string imported_from(const import_config& config)
{
    return "# imported from \"" + std::filesystem::path(config.input).filename().string() + "\"\n";
}

// The comments that open the script of a MIDI file's sound.
std::string comments_of(const import_config& config, const conversion& result)
{
    std::string text = imported_from(config);
    if (result.tempos.empty())
        text += "# tempo: SMPTE time\n";
    for (const auto& tempo : result.tempos)
        text += "# tempo " + tempo + "\n";
    return text + "# mapping " + result.mapping + "\n\n";
}

// The object, or its script after the comments.
void output_write(const import_config& config, const std::vector<std::uint8_t>& object, const std::string& comments)
{
    if (config.object) {
        output_save(config.output, object.data(), object.size());
    } else {
        std::string script = comments + sndunpack::script_write(sndunpack::object_read(object));
        output_save(config.output, script.data(), script.size());
    }
}

void midi_import(std::vector<std::uint8_t> bytes, const import_config& config)
{
    midi::file_layout layout = midi::layout_read(bytes);
    if (layout.format == 2)
        fail("%s(): MIDI format 2 is not supported\n", "main");
    conversion result = convert(std::move(bytes), layout, config);
    if (config.verbose)
        print_verbose(layout, result);
    for (int kind = 0; kind < change_kinds; kind++)
        if (int count = result.changes[static_cast<std::size_t>(kind)])
            std::printf("%s(): %s\n", "main", change_text(static_cast<change>(kind), count).c_str());
    output_write(config, result.object, config.object ? std::string() : comments_of(config, result));
}

void vgm_import(const std::vector<std::uint8_t>& bytes, const import_config& config)
{
    if (config.mapped || config.noise_given)
        fail("%s(): -m and -n apply to MIDI input\n", "main");
    vgm_conversion result = vgm_convert(bytes, config);
    if (config.verbose) {
        for (const auto& line : result.about)
            std::printf("%s(): %s\n", "main", line.c_str());
        for (int k = 1; k <= sound::channel_count; k++) {
            int notes = result.notes[static_cast<std::size_t>(k - 1)];
            std::printf("%s(): channel %d: %d %s\n", "main", k, notes, notes == 1 ? "note" : "notes");
        }
    }
    std::string comments = imported_from(config);
    for (const auto& line : result.about)
        comments += "# " + line + "\n";
    for (const auto& line : result.notices) {
        std::printf("%s(): %s\n", "main", line.c_str());
        comments += "# " + line + "\n";
    }
    output_write(config, result.object, comments + "\n");
}

bool starts_with(const std::vector<std::uint8_t>& bytes, std::string_view mark)
{
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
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
        // told apart by their content, whatever their names
        if (bytes->size() >= 2 && (*bytes)[0] == vgm::gzip_id1 && (*bytes)[1] == vgm::gzip_id2) {
            std::string fault;
            std::vector<std::uint8_t> expanded = gzip_expand(*bytes, vgm::max_expanded_bytes, fault);
            if (fault.rfind("expands past", 0) == 0)
                fail("%s(): VGM data expands past 64 MiB\n", "main");
            if (!fault.empty())
                fail("%s(): invalid VGM file: %s\n", "main", fault.c_str());
            if (!starts_with(expanded, "Vgm "))
                fail("%s(): not a MIDI or VGM file\n", "main");
            vgm_import(expanded, *config);
        } else if (starts_with(*bytes, "Vgm ")) {
            vgm_import(*bytes, *config);
        } else if (starts_with(*bytes, "MThd")) {
            midi_import(std::move(*bytes), *config);
        } else {
            fail("%s(): not a MIDI or VGM file\n", "main");
        }
        return 0;
    });
}

}  // namespace sndimport
