/*
 * Opens a game's folder, works out which of two layouts it has, and reads resources from its VOL
 * files on demand. game_folder::open lists the file names once, matches them in any case, and
 * fills the entry tables, the map of VOL names and the interpreter's version. After that, entry
 * decodes one table row and resource_read follows it into the VOL file, which vol_bytes loads
 * whole on first use and keeps. An unreadable file or a damaged directory goes to fail, whereas a
 * record that does not check out is only described in its fault string, so damage can carry on to
 * the next entry.
 */
#include "sndgame/game.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <strings.h>
#include <unistd.h>

#include "lib/bytes.h"
#include "lib/common.h"
#include "lib/error.h"
#include "lib/output_file.h"
#include "lib/text.h"
#include "sndgame/game_files.h"
#include "sndgame/lzw.h"
#include "sndrender/player.h"

namespace fs = std::filesystem;

namespace sndgame {
namespace {

std::vector<std::uint8_t> load(const fs::path& path)
{
    std::optional<std::vector<std::uint8_t>> bytes = file_load(path.c_str());
    if (!bytes)
        fail("%s(): unable to read \"%s\"\n", "main", terminal_safe(path.string()).c_str());
    return std::move(*bytes);
}

// The first at most limit bytes of path; empty when it cannot be read.
std::vector<std::uint8_t> head_load(const fs::path& path, std::size_t limit)
{
    std::vector<std::uint8_t> bytes(limit);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return {};
    // Shrinks the buffer to what was really read, so a file shorter than limit leaves no trailing
    // zeros to be searched.
    bytes.resize(std::fread(bytes.data(), 1, limit, file));
    std::fclose(file);
    return bytes;
}

bool digits_at(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t count)
{
    // Running past the end is simply false, so callers may probe beyond the last byte without a
    // check of their own.
    if (at + count > bytes.size())
        return false;
    return std::all_of(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + count),
                       [](std::uint8_t c) { return c >= '0' && c <= '9'; });
}

bool is_digit(const std::vector<std::uint8_t>& bytes, std::size_t at) { return digits_at(bytes, at, 1); }

// text, where player_of takes it as an interpreter's version; else empty.
std::string version_checked(const std::string& text)
{
    std::optional<sndrender::player> p = sndrender::player_of(text);
    // A version that player_of does not know, or that belongs to another kind of player, comes
    // back empty.
    return p && p->kind == sndrender::player_kind::pcjr ? text : std::string();
}

std::string_view trimmed(std::string_view s)
{
    std::size_t from = s.find_first_not_of(" \t\r");
    if (from == std::string_view::npos)
        return {};
    // At least one character is not blank here, so find_last_not_of finds a position and the
    // length is one or more.
    return s.substr(from, s.find_last_not_of(" \t\r") + 1 - from);
}

bool same_words(std::string_view a, std::string_view b)
{
    // The views are not null-terminated; equal sizes are needed first, as the comparison is
    // bounded by a's length alone.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The Interpreter key's value in a .wag of INI lines, the one in [General]
// first; none where the bytes are not of that form.
std::optional<std::string> wag_text_value(const std::vector<std::uint8_t>& bytes)
{
    std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (all.substr(0, 3) == "\xEF\xBB\xBF")  // UTF-8's byte order mark
        all.remove_prefix(3);
    // text_form separates an INI file without a version (an empty string) from bytes that are not
    // INI lines at all (nullopt), which the caller searches in another way.
    bool text_form = false, in_general = false;
    std::optional<std::string> general, elsewhere;
    // With <=, a last line without a line feed is still handled; end is then all.size(), and at
    // moves one past it to stop the loop.
    for (std::size_t at = 0; at <= all.size();) {
        std::size_t end = std::min(all.find('\n', at), all.size());
        std::string_view line = trimmed(all.substr(at, end - at));
        at = end + 1;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // Any other section header turns in_general off again, so later keys count as
            // elsewhere.
            in_general = same_words(trimmed(line.substr(1, line.size() - 2)), "General");
            text_form = text_form || in_general;
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || !same_words(trimmed(line.substr(0, equals)), "Interpreter"))
            continue;
        text_form = true;
        std::string_view value = trimmed(line.substr(equals + 1));
        // The length test keeps a lone quote mark from being taken as both the opening and the
        // closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // The first key in each slot wins, even with an empty value; a [General] one is preferred
        // on return although it may come later in the file.
        std::optional<std::string>& slot = in_general ? general : elsewhere;
        if (!slot)
            slot = std::string(value);
    }
    if (!text_form)
        return std::nullopt;
    return general ? *general : elsewhere ? *elsewhere : std::string();
}

}  // namespace

std::string wag_interpreter_find(const std::vector<std::uint8_t>& bytes)
{
    // The text form's answer is final: if its value is empty or not accepted, the byte search
    // below is not tried.
    if (std::optional<std::string> value = wag_text_value(bytes))
        return version_checked(*value);
    for (std::size_t v = 0; v + 5 <= bytes.size(); v++) {
        // Rejects a match that begins inside a longer number: in "12.917" the 2 follows a digit.
        if ((bytes[v] != '2' && bytes[v] != '3') || (v > 0 && (is_digit(bytes, v - 1) || bytes[v - 1] == '.')))
            continue;
        if (bytes[v + 1] != '.' || !digits_at(bytes, v + 2, 3))
            continue;
        std::size_t end = v + 5;
        // Takes the longer form where it is complete: "3.002.149" moves end from 5 to 9, counted
        // from v.
        if (end < bytes.size() && bytes[end] == '.' && digits_at(bytes, end + 1, 3))
            end += 4;
        // What follows must not continue the number, so "2.9171" and "3.002.14" are both passed
        // over.
        if (is_digit(bytes, end) || (end < bytes.size() && bytes[end] == '.'))
            continue;
        // The first well-formed number settles the result; if version_checked turns it down, no
        // later one is looked at.
        return version_checked(std::string(bytes.begin() + static_cast<long>(v), bytes.begin() + static_cast<long>(end)));
    }
    return {};
}

std::string interpreter_version_find(const std::vector<std::uint8_t>& bytes)
{
    const std::string mark = game::interpreter_version_mark;
    // A mark with no version behind it is skipped by searching again one byte further on.
    for (auto at = std::search(bytes.begin(), bytes.end(), mark.begin(), mark.end()); at != bytes.end();
         at = std::search(at + 1, bytes.end(), mark.begin(), mark.end())) {
        auto v = static_cast<std::size_t>(at - bytes.begin()) + mark.size();
        // d.ddd, then maybe .ddd
        if (!digits_at(bytes, v, 1) || v + 1 >= bytes.size() || bytes[v + 1] != '.' || !digits_at(bytes, v + 2, 3))
            continue;
        std::size_t end = v + 5;
        if (end < bytes.size() && bytes[end] == '.' && digits_at(bytes, end + 1, 3))
            end += 4;
        return std::string(bytes.begin() + static_cast<long>(v), bytes.begin() + static_cast<long>(end));
    }
    return {};
}

// The steps build on each other: the layout sets version_ and prefix_, prefix_ gives the VOL
// names, and version_ decides how many interpreter files are tried.
game_folder game_folder::open(const fs::path& folder)
{
    game_folder g;
    g.folder_ = folder;
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file(error))
            names.push_back(entry.path().filename().string());
    if (error)
        fail("%s(): unable to open the game folder \"%s\"\n", "main", terminal_safe(folder.string()).c_str());
    // Directory order is unspecified; sorting makes the choice repeatable when two names differ
    // only in case, with "SNDDIR" found before "snddir".
    std::sort(names.begin(), names.end());
    auto named = [&names](const std::string& wanted) {
        for (const auto& name : names)
            if (strcasecmp(name.c_str(), wanted.c_str()) == 0)
                return name;
        return std::string();
    };

    // SNDDIR alone decides for version 2. The other directories may be missing, which leaves their
    // entry tables empty and their count at 0.
    if (std::string snddir = named("SNDDIR"); !snddir.empty()) {
        g.version_ = 2;
        for (int k = 0; k < game::kinds; k++) {
            g.directory_names_[k] = named(game::v2_directory_names[k]);
            if (!g.directory_names_[k].empty()) {
                std::vector<std::uint8_t> bytes = load(folder / g.directory_names_[k]);
                // The division drops a partial entry at the end, so the table holds whole entries
                // only: 10 bytes at 3 per entry keep 9.
                bytes.resize(std::min<std::size_t>(bytes.size() / game::entry_bytes, game::max_resources) *
                             game::entry_bytes);
                g.entries_[k] = std::move(bytes);
            }
        }
    } else {
        std::vector<std::string> dirs;
        // The name needs something before "DIR", since that part becomes the prefix.
        for (const auto& name : names)
            if (name.size() > 3 && name[0] != '.' && strcasecmp(name.c_str() + name.size() - 3, "DIR") == 0)
                dirs.push_back(name);
        if (dirs.size() != 1)
            fail("%s(): no game in the folder: no SNDDIR and %s file whose name ends in DIR\n", "main",
                 dirs.empty() ? "no" : "more than one");
        g.version_ = 3;
        g.directory_name_ = dirs[0];
        // "ABDIR" gives the prefix "AB", so its VOL files are looked for as "ABVOL.0" and on.
        g.prefix_ = dirs[0].substr(0, dirs[0].size() - 3);
        g.directory_ = load(folder / dirs[0]);
        const auto& d = g.directory_;
        std::string shown = terminal_safe(dirs[0]);
        constexpr std::size_t table = game::v3_sections * game::v3_section_offset_bytes;
        // Must come before the offsets are read, as a shorter file would be read past its end.
        if (d.size() < table)
            fail("%s(): %s is damaged: shorter than its %zu bytes of section offsets\n", "main", shown.c_str(), table);
        // The extra slot holds the file's size, so the last section's length is found like the
        // others', as start[k + 1] - start[k].
        std::array<std::size_t, game::v3_sections + 1> start{};
        for (int k = 0; k < game::v3_sections; k++)
            start[k] = u16_read(&d[static_cast<std::size_t>(k * game::v3_section_offset_bytes)]);
        start[game::v3_sections] = d.size();
        // Offsets that never fall and finish at the file's size prove each section lies inside the
        // file; the copying below relies on it.
        for (int k = 0; k < game::v3_sections; k++)
            if (start[k] < table || start[k] > start[k + 1])
                fail("%s(): %s is damaged: the %s section's offset %zu is out of order or past the end\n", "main",
                     shown.c_str(), game::kind_names[k], start[k]);
        for (int k = 0; k < game::kinds; k++) {
            // Limited to whole entries and max_resources as in version 2; bytes beyond that remain
            // only in directory_.
            std::size_t entries = std::min<std::size_t>((start[k + 1] - start[k]) / game::entry_bytes, game::max_resources);
            g.entries_[k].assign(d.begin() + static_cast<long>(start[k]),
                                 d.begin() + static_cast<long>(start[k] + entries * game::entry_bytes));
        }
        g.sound_section_ = start[static_cast<int>(game::kind::sound)];
        for (int k = 0; k < game::kinds; k++)
            g.section_starts_[k] = start[k];
    }
    // Numbers may have gaps, as each is looked up by itself. In version 2 prefix_ is empty, which
    // gives plain "VOL.0".
    for (int v = 0; v <= game::max_vol; v++)
        if (std::string vol = named(g.prefix_ + "VOL." + std::to_string(v)); !vol.empty())
            g.vol_files_[v] = vol;
    // Version 3 has two candidate files, version 2 only the first; the search stops as soon as one
    // yields a version.
    for (int i = 0; i < (g.version_ == 3 ? 2 : 1) && g.interpreter_.empty(); i++)
        if (std::string name = named(game::interpreter_files[i]); !name.empty()) {
            g.interpreter_ = interpreter_version_find(head_load(folder / name, game::interpreter_read_bytes));
            g.interpreter_source_ = g.interpreter_.empty() ? "" : name;
        }
    // A .wag is consulted only when the interpreter's own files gave nothing, and only if it is
    // the sole one, as several could disagree.
    if (g.interpreter_.empty()) {
        std::vector<std::string> wags;
        for (const auto& name : names)
            if (name.size() > std::strlen(wag_ending) && name_ends_with(name.c_str(), wag_ending))
                wags.push_back(name);
        if (wags.size() == 1) {
            g.interpreter_ = wag_interpreter_find(head_load(folder / wags[0], wag_read_bytes));
            g.interpreter_source_ = g.interpreter_.empty() ? "" : wags[0];
        }
    }
    return g;
}

int game_folder::count(game::kind k) const
{
    return static_cast<int>(entries_[static_cast<int>(k)].size() / game::entry_bytes);
}

resource_entry game_folder::entry(game::kind k, int n) const
{
    // A number outside the directory reads as an empty entry, so callers need no range check of
    // their own.
    if (n < 0 || n >= count(k))
        return {true, 0, game::no_offset};
    return entry_decode(&entries_[static_cast<int>(k)][static_cast<std::size_t>(n * game::entry_bytes)]);
}

std::string game_folder::vol_name(int v) const
{
    auto found = vol_files_.find(v);
    if (found != vol_files_.end())
        return found->second;
    if (vol_files_.empty())
        return prefix_ + "VOL." + std::to_string(v);
    // a new one named as the others are, in their case: "vol.3" beside "vol.2"
    std::string name = vol_files_.begin()->second;
    // The lowest-numbered VOL file serves as the pattern; everything up to and including its last
    // point is kept.
    return name.substr(0, name.rfind('.') + 1) + std::to_string(v);
}

const std::vector<std::uint8_t>* game_folder::vol_bytes(int v)
{
    auto loaded = vols_.find(v);
    if (loaded != vols_.end())
        return &loaded->second;
    // A null pointer means the folder had no such file when it was opened; resource_read reports
    // it as missing.
    if (vol_files_.count(v) == 0)
        return nullptr;
    // The load runs before the map slot is made, so a failure leaves no empty file behind in
    // vols_. Map nodes do not move, so pointers handed out earlier survive later loads.
    return &(vols_[v] = load(folder_ / vol_files_[v]));
}

// Each check guards the next read: the header must fit before it is examined, its signature must
// match before its lengths are used, and the stored bytes must fit before they are spanned. A
// failed check returns early with data empty.
resource game_folder::resource_read(const resource_entry& e, bool expand)
{
    resource r{e.vol, e.offset, 0, 0, false, {}, {}};
    // snprintf cuts a message that is too long, so a long VOL name shortens the text and does not
    // overrun the buffer.
    char fault[160];
    const std::vector<std::uint8_t>* vol = vol_bytes(e.vol);
    std::string name = vol_name(e.vol);
    std::size_t header = version_ == 2 ? game::v2_header_bytes : game::v3_header_bytes;
    if (vol == nullptr) {
        r.fault = name + " is missing";
        return r;
    }
    if (e.offset + header > vol->size()) {
        std::snprintf(fault, sizeof fault, "offset 0x%05X lies past the end of %s", unsigned{e.offset}, name.c_str());
        r.fault = fault;
        return r;
    }
    const std::uint8_t* h = vol->data() + e.offset;
    // Version 3 keeps the picture bit in the same byte as the VOL number, so the number is masked
    // out before it is compared with the entry's.
    int named_vol = version_ == 2 ? h[game::v2_header_vol] : h[game::v3_header_vol] & game::v3_vol_mask;
    if (h[0] != game::signature_0 || h[1] != game::signature_1 || named_vol != e.vol) {
        std::snprintf(fault, sizeof fault, "no resource header of %s at offset 0x%05X", name.c_str(), unsigned{e.offset});
        r.fault = fault;
        return r;
    }
    if (version_ == 2) {
        // Version 2 has a single length, so both sizes are equal and the data below is copied, not
        // expanded.
        r.stored = r.expanded = u16_read(h + game::v2_header_length);
    } else {
        r.picture = (h[game::v3_header_vol] & game::v3_picture_bit) != 0;
        r.expanded = u16_read(h + game::v3_header_expanded);
        r.stored = u16_read(h + game::v3_header_stored);
    }
    if (e.offset + header + r.stored > vol->size()) {
        std::snprintf(fault, sizeof fault, "its %zu bytes at offset 0x%05X run past the end of %s", r.stored,
                      unsigned{e.offset}, name.c_str());
        r.fault = fault;
        return r;
    }
    std::span<const std::uint8_t> data(h + header, r.stored);
    // Without expand the sizes and checks are complete but data stays empty.
    if (!expand)
        return r;
    // Equal lengths mean the data was stored uncompressed. A picture is copied as stored even when
    // they differ, so its data.size() may not equal expanded.
    if (r.stored == r.expanded || r.picture)
        r.data.assign(data.begin(), data.end());
    else
        r.data = lzw_expand(data, r.expanded, r.fault);
    return r;
}

std::vector<game_folder::damaged_entry> game_folder::damage()
{
    std::vector<damaged_entry> found;
    for (int k = 0; k < game::kinds; k++) {
        for (int n = 0; n < count(static_cast<game::kind>(k)); n++) {
            resource_entry e = entry(static_cast<game::kind>(k), n);
            if (e.empty)
                continue;
            // With expand false this stays cheap, but a fault inside the LZW data itself does not
            // show up here.
            resource r = resource_read(e, false);
            if (!r.fault.empty())
                found.push_back({static_cast<game::kind>(k), n,
                                 std::string(game::kind_names[k]) + " " + std::to_string(n) + ": " + r.fault});
        }
    }
    return found;
}

std::string game_folder::directory_name() const
{
    // Version 2 has a file for each kind; version 3 keeps all kinds in one.
    return version_ == 2 ? directory_names_[static_cast<int>(game::kind::sound)] : directory_name_;
}

std::size_t game_folder::header_bytes() const
{
    return version_ == 2 ? game::v2_header_bytes : game::v3_header_bytes;
}

}  // namespace sndgame
