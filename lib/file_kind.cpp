/*
 * Recognises a file by its leading bytes and words the advice given when a tool that takes sounds
 * is handed something else. file_kind_of tries the marks in turn and returns at the first match;
 * import_hint builds on it, adding file_kind_name's wording and a command line whose paths have
 * been through shell_word. Nothing is kept between calls.
 */
#include "lib/file_kind.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "format/midi_format.h"
#include "format/vgm_format.h"
#include "lib/gzip.h"
#include "lib/ogg_pages.h"

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view mark)
{
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

}  // namespace

file_kind file_kind_of(std::span<const std::uint8_t> bytes)
{
    if (starts_with(bytes, midi::header_id))
        return file_kind::midi;
    if (starts_with(bytes, vgm::ident))
        return file_kind::vgm;
    // RIFF is a container that holds other forms too, so the form is checked as well; the size
    // test keeps subspan's offset within the bytes.
    if (starts_with(bytes, wav::riff_id) && bytes.size() > wav::field_form &&
        starts_with(bytes.subspan(wav::field_form), wav::wave_id))
        return file_kind::wav;
    if (starts_with(bytes, ogg_capture_pattern))
        return file_kind::ogg;
    if (bytes.size() >= 2 && bytes[0] == vgm::gzip_id1 && bytes[1] == vgm::gzip_id2) {
        std::string fault;  // cut short on purpose: only the first bytes matter
        // With so small a limit gzip_expand stops once it has more than the mark's length, and the
        // fault it reports for that is ignored.
        std::vector<std::uint8_t> first = gzip_expand(bytes, std::strlen(vgm::ident), fault);
        if (starts_with(first, vgm::ident))
            return file_kind::vgm_gzipped;
    }
    return file_kind::other;
}

const char* file_kind_name(file_kind kind)
{
    switch (kind) {
    case file_kind::midi: return "a MIDI file";
    case file_kind::vgm: return "a VGM file";
    case file_kind::vgm_gzipped: return "a gzipped VGM file";
    case file_kind::wav: return "a WAV file";
    case file_kind::ogg: return "an Ogg file";
    case file_kind::other: break;
    }
    return "";
}

std::string shell_word(const std::string& path)
{
    bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::strchr("._-/+,:@%", c) != nullptr;
    });
    if (plain && path[0] != '-')
        return path;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the word, stands escaped, and
    // opens it again: it's becomes 'it'\''s'.
    for (char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string import_hint(const std::string& path, std::span<const std::uint8_t> bytes)
{
    file_kind kind = file_kind_of(bytes);
    if (!importable(kind))
        return "";
    // filename() drops the directory, so songs/a.mid gives a.aso in the current directory.
    std::string object = std::filesystem::path(path).filename().replace_extension(".aso").string();
    return path + " is " + file_kind_name(kind) + ": sndimport -i " + shell_word(path) + " -o " +
           shell_word(object) + " makes it a sound";
}
