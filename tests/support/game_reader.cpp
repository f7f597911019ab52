/*
 * Reads a game's folder into records that tests can compare, measure or print. The folder's files
 * are first keyed by upper-case name, then the version is settled and each kind's directory
 * entries are cut out, and last each entry in use is followed into its VOL file and checked
 * against the header found there. A folder that holds no game ends the reading at version 0 with a
 * fault, while a bad entry only adds to the fault and the rest are still read.
 */
#include "tests/support/game_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "format/game_format.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<std::uint8_t>;

std::string upper(std::string s)
{
    // toupper needs a value in unsigned char's range; a plain char above 0x7F could reach it
    // negative.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// The folder's files that are not hidden, by their names in upper case.
std::map<std::string, fs::path> files_of(const fs::path& folder)
{
    std::map<std::string, fs::path> files;
    std::error_code error;
    // Given the error code, a folder that cannot be opened yields an empty map instead of a throw,
    // which layout_of then reports as 0 directory files.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (name[0] != '.' && entry.is_regular_file(error))
            files[upper(name)] = entry.path();
    }
    return files;
}

bytes load(const fs::path& path)
{
    std::string text = file_read(path);
    return {text.begin(), text.end()};
}

// Low byte first: 34 12 reads as 0x1234. The caller makes sure both bytes are there.
unsigned u16(const std::uint8_t* p) { return p[0] | unsigned{p[1]} << 8; }

// The files a game is made of: its directories' entries, by kind, and the
// prefix of its VOL files' names.
struct layout {
    int version = 0;
    std::string prefix;
    std::array<bytes, game::kinds> entries;
};

std::optional<layout> layout_of(const std::map<std::string, fs::path>& files, std::string& fault)
{
    layout l;
    // SNDDIR alone decides for version 2. Another directory may be absent, and its kind then has
    // no entries.
    if (files.count("SNDDIR")) {
        l.version = 2;
        for (int k = 0; k < game::kinds; k++)
            if (auto found = files.find(game::v2_directory_names[k]); found != files.end())
                l.entries[k] = load(found->second);
    } else {
        std::vector<std::string> dirs;
        for (const auto& [name, path] : files)
            if (name.size() > 3 && name.compare(name.size() - 3, 3, "DIR") == 0)
                dirs.push_back(name);
        // The one such name gives the prefix: XYDIR makes it XY, and the volumes XYVOL.n. With
        // none or several there is no telling which game is meant.
        if (dirs.size() != 1) {
            fault = "no game: " + std::to_string(dirs.size()) + " directory files";
            return std::nullopt;
        }
        l.version = 3;
        l.prefix = dirs[0].substr(0, dirs[0].size() - 3);
        bytes d = load(files.at(dirs[0]));
        constexpr std::size_t table = game::v3_sections * game::v3_section_offset_bytes;
        // The loop below reads the offsets by index, so the whole table must be there first.
        if (d.size() < table) {
            fault = dirs[0] + " is shorter than its section offsets";
            return std::nullopt;
        }
        for (int k = 0; k < game::kinds; k++) {
            std::size_t from = u16(&d[static_cast<std::size_t>(k * game::v3_section_offset_bytes)]);
            // A section ends where the next one begins, the last at the end of the file. Two equal
            // offsets are in order and make an empty section.
            std::size_t to = k + 1 < game::kinds
                                 ? u16(&d[static_cast<std::size_t>((k + 1) * game::v3_section_offset_bytes)])
                                 : d.size();
            if (from < table || from > to || to > d.size()) {
                fault = dirs[0] + ": the " + game::kind_names[k] + " section is out of order";
                return std::nullopt;
            }
            l.entries[k].assign(d.begin() + static_cast<long>(from), d.begin() + static_cast<long>(to));
        }
    }
    // Keeps whole entries only, at most max_resources of them, so that game_read can index each
    // entry's bytes without a check of its own.
    for (bytes& e : l.entries)
        e.resize(std::min<std::size_t>(e.size() / game::entry_bytes, game::max_resources) * game::entry_bytes);
    return l;
}

}  // namespace

game_contents game_read(const fs::path& folder)
{
    game_contents g;
    std::map<std::string, fs::path> files = files_of(folder);
    std::optional<layout> l = layout_of(files, g.fault);
    if (!l)
        return g;
    g.version = l->version;
    const std::size_t header_size = g.version == 2 ? game::v2_header_bytes : game::v3_header_bytes;
    std::map<int, bytes> vols;
    std::vector<std::string> faults;
    for (int k = 0; k < game::kinds; k++) {
        g.entries[k] = static_cast<int>(l->entries[k].size() / game::entry_bytes);
        for (int n = 0; n < g.entries[k]; n++) {
            const std::uint8_t* e = &l->entries[k][static_cast<std::size_t>(n * game::entry_bytes)];
            // High byte first, unlike the section offsets: 12 34 56 is 0x123456. The upper bits
            // are the VOL number, the lower ones the offset.
            std::uint32_t value = std::uint32_t{e[0]} << 16 | std::uint32_t{e[1]} << 8 | e[2];
            game_record r;
            r.vol = static_cast<int>(value >> game::vol_shift);
            r.offset = value & game::offset_mask;
            // An unused entry is no fault: it counts in g.entries but gets no record.
            if (r.offset == game::no_offset)
                continue;
            std::string name = l->prefix + "VOL." + std::to_string(r.vol);
            std::string what = std::string(game::kind_names[k]) + " " + std::to_string(n) + ": ";
            if (!files.count(name)) {
                faults.push_back(what + name + " is missing");
                continue;
            }
            // Many entries share a VOL file, so each file is loaded once, when an entry first
            // names it.
            if (!vols.count(r.vol))
                vols[r.vol] = load(files.at(name));
            const bytes& vol = vols[r.vol];
            if (r.offset + header_size > vol.size()) {
                faults.push_back(what + "its header lies past the end of " + name);
                continue;
            }
            r.header.assign(vol.begin() + r.offset, vol.begin() + static_cast<long>(r.offset + header_size));
            // Version 3 keeps another flag in the same byte, so only the low bits are compared:
            // 0x83 names VOL 3.
            int named_vol =
                g.version == 2 ? r.header[game::v2_header_vol] : r.header[game::v3_header_vol] & game::v3_vol_mask;
            if (r.header[0] != game::signature_0 || r.header[1] != game::signature_1 || named_vol != r.vol) {
                faults.push_back(what + "no header for " + name + " at its offset");
                continue;
            }
            std::size_t stored = u16(&r.header[g.version == 2 ? game::v2_header_length : game::v3_header_stored]);
            std::size_t from = r.offset + header_size;
            if (from + stored > vol.size()) {
                faults.push_back(what + "its data runs past the end of " + name);
                continue;
            }
            r.stored.assign(vol.begin() + static_cast<long>(from), vol.begin() + static_cast<long>(from + stored));
            // Only a record that passed all the checks above is kept.
            g.records[{k, n}] = std::move(r);
        }
    }
    for (const std::string& f : faults)
        g.fault += (g.fault.empty() ? "" : "; ") + f;
    return g;
}

std::map<int, std::uintmax_t> vol_sizes(const fs::path& folder)
{
    std::map<std::string, fs::path> files = files_of(folder);
    std::string fault;
    std::optional<layout> l = layout_of(files, fault);
    std::map<int, std::uintmax_t> sizes;
    if (!l)
        return sizes;
    // Goes by the files and not by the entries, so a VOL file that no entry names is listed too.
    for (int v = 0; v <= game::max_vol; v++)
        if (auto found = files.find(l->prefix + "VOL." + std::to_string(v)); found != files.end())
            sizes[v] = fs::file_size(found->second);
    return sizes;
}

std::vector<std::uint8_t> record_but_vol(int version, const game_record& r)
{
    bytes b = r.header;
    // Lets a record moved from one VOL file to another compare equal. The header must be complete,
    // as game_read leaves it, because its byte is indexed unchecked.
    if (version == 2)
        b[game::v2_header_vol] = 0;
    else
        b[game::v3_header_vol] &= static_cast<std::uint8_t>(~game::v3_vol_mask);
    b.insert(b.end(), r.stored.begin(), r.stored.end());
    return b;
}

std::string game_text(const game_contents& g)
{
    std::string text = "version " + std::to_string(g.version) + "\n";
    for (const auto& [key, r] : g.records) {
        char line[96];
        std::snprintf(line, sizeof line, "%s %d: VOL.%d at 0x%05X, %zu bytes\n", game::kind_names[key.first],
                      key.second, r.vol, unsigned{r.offset}, r.stored.size());
        text += line;
    }
    return text + (g.fault.empty() ? "" : "fault: " + g.fault + "\n");
}
