/*
 * Chooses a converter by the first bytes of the input and brings both converters' results into one
 * form: object, verbose lines, notices and script comments. import_bytes unpacks gzip data first,
 * then hands over to vgm_import or midi_import. Faults leave through fail, so a result that is
 * returned is complete. The MIDI test and the layout reading are also open to other callers, which
 * then judge a file just as the import does.
 */
#include "sndimport/import.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "format/midi_format.h"
#include "format/vgm_format.h"
#include "lib/error.h"
#include "lib/gzip.h"
#include "lib/midi_file.h"
#include "sndimport/convert.h"
#include "sndimport/vgm_import.h"

namespace sndimport {
namespace {

// The size is compared first, so that std::equal never reads past the end; input shorter than the
// mark, or empty, does not match.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view mark)
{
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

// The attribute has the compiler check the arguments against the format, as it does for printf.
std::string line_of(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string line_of(const char* format, ...)
{
    char text[512];
    std::va_list args;
    va_start(args, format);
    // Text past 511 characters is cut, not overrun.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::vector<std::string> verbose_lines(const midi::file_layout& file, const conversion& result)
{
    std::vector<std::string> lines;
    // An SMPTE division holds the frame rate, negated, in its high byte and the ticks a frame in
    // its low one: 0xE728 gives -(-25) = 25 frames and 0x28 = 40 ticks.
    if (file.division & midi::division_smpte)
        lines.push_back(line_of("MIDI format %d, %zu tracks, division %d frames a second x %d ticks a frame",
                                file.format, file.tracks.size(), -static_cast<std::int8_t>(file.division >> 8),
                                file.division & 0xFF));
    else
        lines.push_back(line_of("MIDI format %d, %zu tracks, division %u ticks a quarter", file.format,
                                file.tracks.size(), unsigned{file.division}));
    for (const auto& tempo : result.tempos)
        lines.push_back("tempo " + tempo);
    lines.push_back("mapping " + result.mapping);
    for (int k = 1; k <= sound::channel_count; k++) {
        int notes = result.notes[static_cast<std::size_t>(k - 1)];
        lines.push_back(line_of("channel %d: %d %s", k, notes, notes == 1 ? "note" : "notes"));
    }
    return lines;
}

std::string imported_from(const import_config& config)
{
    // Only the file name is kept, so the script does not depend on the directory it was imported
    // from.
    return "# imported from \"" + std::filesystem::path(config.input).filename().string() + "\"\n";
}

imported midi_import(std::vector<std::uint8_t> bytes, const import_config& config)
{
    // Read before bytes is moved into convert; verbose_lines later needs only its format, division
    // and number of tracks.
    midi::file_layout layout = midi_layout_read(bytes);
    conversion result = convert(std::move(bytes), layout, config);
    imported out;
    out.verbose = verbose_lines(layout, result);
    // Notices come in the enum's order, not in order of time, and a kind with a count of zero
    // gives none.
    for (int kind = 0; kind < change_kinds; kind++)
        if (int count = result.changes[static_cast<std::size_t>(kind)]) {
            auto what = static_cast<change>(kind);
            bool crowded = what == change::dropped_crowded || what == change::cut_crowded;
            out.notices.push_back(change_text(what, count) + (crowded ? " (-A keeps them)" : ""));
        }
    out.comments = imported_from(config);
    if (result.tempos.empty())
        out.comments += "# tempo: SMPTE time\n";
    for (const auto& tempo : result.tempos)
        out.comments += "# tempo " + tempo + "\n";
    // The second newline makes the blank line that ends the comments.
    out.comments += "# mapping " + result.mapping + "\n\n";
    out.object = std::move(result.object);
    return out;
}

imported vgm_import(std::span<const std::uint8_t> bytes, const import_config& config)
{
    // Options that cannot apply are refused before any conversion, rather than silently ignored.
    if (config.mapped || config.noise_given)
        fail("%s(): -m and -n apply to MIDI input\n", "main");
    if (config.arrange)
        fail("%s(): -A applies to MIDI input: a VGM file comes in as it plays\n", "main");
    vgm_conversion result = vgm_convert(bytes, config);
    imported out;
    out.verbose = result.about;
    for (int k = 1; k <= sound::channel_count; k++) {
        int notes = result.notes[static_cast<std::size_t>(k - 1)];
        out.verbose.push_back(line_of("channel %d: %d %s", k, notes, notes == 1 ? "note" : "notes"));
    }
    out.comments = imported_from(config);
    for (const auto& line : result.about)
        out.comments += "# " + line + "\n";
    for (const auto& line : result.notices)
        out.comments += "# " + line + "\n";
    out.comments += "\n";
    // Moved only now, since the loop above copies the notices into the comments.
    out.notices = std::move(result.notices);
    out.object = std::move(result.object);
    return out;
}

}  // namespace

bool is_midi(std::span<const std::uint8_t> bytes) { return starts_with(bytes, midi::header_id); }

midi::file_layout midi_layout_read(std::span<const std::uint8_t> bytes)
{
    midi::file_layout layout = midi::layout_read(bytes);
    // Refused here rather than in midi_import, so that the census refuses it too.
    if (layout.format == 2)
        fail("%s(): MIDI format 2 is not supported\n", "main");
    return layout;
}

imported import_bytes(std::vector<std::uint8_t> bytes, const import_config& config)
{
    // told apart by their content, whatever their names
    if (bytes.size() >= 2 && bytes[0] == vgm::gzip_id1 && bytes[1] == vgm::gzip_id2) {
        std::string fault;
        std::vector<std::uint8_t> expanded = gzip_expand(bytes, vgm::max_expanded_bytes, fault);
        // rfind from position 0 is a test for a prefix. This case must come before the general one
        // below, which would report the size limit as an invalid file.
        if (fault.rfind("expands past", 0) == 0)
            fail("%s(): VGM data expands past 64 MiB\n", "main");
        if (!fault.empty())
            fail("%s(): invalid VGM file: %s\n", "main", fault.c_str());
        // Only VGM data is accepted inside gzip; a compressed MIDI file ends here.
        if (!starts_with(expanded, vgm::ident))
            fail("%s(): not a MIDI or VGM file\n", "main");
        return vgm_import(expanded, config);
    }
    if (starts_with(bytes, vgm::ident))
        return vgm_import(bytes, config);
    if (is_midi(bytes))
        return midi_import(std::move(bytes), config);
    // fail throws, so no return has to follow.
    fail("%s(): not a MIDI or VGM file\n", "main");
}

}  // namespace sndimport
