/*
 * Repacks a game's VOL files without the gaps between records: it gathers the records the
 * directories name, lays them end to end from VOL.0 on and points the directory entries at the new
 * places. records() supplies the list both to use(), which counts held and free bytes, and to
 * rebuild_with(), which can swap in new data for one sound on the way. rebuild_with() works out
 * the new files in memory, stages what differs, commits, and reopens the folder so that the object
 * matches the disk. Records that do not fit make it return false before it stages anything, which
 * rebuild() turns into an error.
 */
#include <algorithm>
#include <cstdio>
#include <map>

#include "lib/error.h"
#include "lib/text.h"
#include "sndgame/game.h"
#include "sndgame/game_files.h"
#include "sndgame/journal.h"

namespace sndgame {

// In their order in the VOL files; records that do not check out are left
// out (the caller refuses a damaged game before it writes).
std::vector<game_folder::record> game_folder::records(bool with_bytes)
{
    // Keyed by VOL and offset, so that entries naming the same place share one record and the walk
    // at the end follows the order of the files.
    std::map<std::pair<int, std::size_t>, record> found;
    for (int k = 0; k < game::kinds; k++) {
        for (int n = 0; n < count(static_cast<game::kind>(k)); n++) {
            resource_entry e = entry(static_cast<game::kind>(k), n);
            if (e.empty)
                continue;
            record& r = found[{e.vol, e.offset}];
            // An empty named_by means that the lookup above has just created the record; a later
            // entry for the same place skips the read and only adds its name.
            if (r.named_by.empty()) {
                resource header = resource_read(e, false);
                if (!header.fault.empty()) {
                    // r refers into the map and dangles once its element is erased, so the loop
                    // must go on to the next entry at once.
                    found.erase({e.vol, e.offset});
                    continue;
                }
                std::size_t size = header_bytes() + header.stored;
                r = {e.vol, e.offset, size, {}, {}};
                if (with_bytes) {
                    auto from = vol_bytes(e.vol)->begin() + static_cast<long>(e.offset);
                    r.bytes.assign(from, from + static_cast<long>(size));
                }
            }
            r.named_by.push_back({k, n});
        }
    }
    std::vector<record> ordered;
    for (auto& [place, r] : found)
        ordered.push_back(std::move(r));
    return ordered;
}

std::uintmax_t game_folder::vol_bytes_total()
{
    std::uintmax_t total = 0;
    for (const auto& [v, name] : vol_files_)
        total += vol_bytes(v)->size();
    return total;
}

game_folder::vol_use game_folder::use()
{
    std::uintmax_t held = 0;
    for (const record& r : records())
        held += r.size;
    std::uintmax_t total = vol_bytes_total();
    // Records that overlap count their shared bytes twice in held, so it is capped at the total:
    // 120 held of 100 gives 0 free instead of an unsigned wrap.
    return {held, total - std::min(held, total)};
}

namespace {

// The bytes of each VOL file the records fill, packed from VOL.0 on, each
// starting at most at max_start; one more than reach + 1 where they do not fit.
template <typename Records>
std::vector<std::size_t> packed_sizes(const Records& records, int reach)
{
    std::vector<std::size_t> sizes(1);
    for (const auto& r : records) {
        // sizes.back() is where the next record would start. Only the start is limited, so the
        // last record of a file may run past max_start.
        if (sizes.back() > game::max_start) {
            // Tested before a file is added: with reach 2 and VOL.0 to VOL.2 in use, 3 > 2 holds
            // and 4 sizes come back, one more than the caller accepts.
            if (static_cast<int>(sizes.size()) > reach)
                return std::vector<std::size_t>(static_cast<std::size_t>(reach) + 2);
            sizes.push_back(0);
        }
        sizes.back() += r.size;
    }
    return sizes;
}

}  // namespace

// With data, sound n gets a new record in place of its old one; with null the records are only
// repacked and n is not used. When the records do not fit it returns false, and free tells the
// room there would be without the new record; on success, or with null data, free is 0.
bool game_folder::rebuild_with(int n, const std::vector<std::uint8_t>* data, bool verbose, std::uintmax_t& free)
{
    std::vector<record> kept = records(true);
    if (data != nullptr) {
        // Only sound n's claim on a record is dropped. A record that another entry also names
        // stays; one left without a name goes, which gives back the old sound's space.
        for (record& r : kept)
            r.named_by.erase(std::remove(r.named_by.begin(), r.named_by.end(),
                                         std::pair<int, int>{static_cast<int>(game::kind::sound), n}),
                             r.named_by.end());
        kept.erase(std::remove_if(kept.begin(), kept.end(), [](const record& r) { return r.named_by.empty(); }),
                   kept.end());
        // VOL 0 and offset 0 are provisional: the packing loop writes the real place into the
        // header and the entry. The record goes last, which the pop_back() below relies on.
        std::vector<std::uint8_t> bytes = record_of(*data, 0);
        kept.push_back({0, 0, bytes.size(), std::move(bytes), {{static_cast<int>(game::kind::sound), n}}});
    }

    // Packed from VOL.0 on, each record starting at most at max_start.
    const int reach = game::max_vol_of(version_);
    std::vector<std::size_t> sizes = packed_sizes(kept, reach);
    free = 0;
    if (static_cast<int>(sizes.size()) > reach + 1) {
        // what the rebuilt game would have free without the new record
        if (data != nullptr) {
            // Takes away just the new record. The old data of sound n is already gone from kept,
            // so its space counts as free too.
            kept.pop_back();
            sizes = packed_sizes(kept, reach);
            for (int v = 0; v <= reach; v++) {
                std::size_t used = v < static_cast<int>(sizes.size()) ? sizes[v] : 0;
                // A file filled past max_start adds 0, which also keeps the subtraction from
                // wrapping; one filled exactly to max_start still adds 1.
                free += used <= game::max_start ? game::max_start + 1 - used : 0;
            }
        }
        return false;
    }
    std::vector<std::vector<std::uint8_t>> vols(1);
    std::array<std::vector<std::uint8_t>, game::kinds> entries = entries_;
    for (record& r : kept) {
        // The same test as in packed_sizes(), so the files come out as counted there; the two have
        // to change together.
        if (vols.back().size() > game::max_start)
            vols.emplace_back();
        int vol = static_cast<int>(vols.size()) - 1;
        std::size_t offset = vols.back().size();
        // The header repeats the VOL number and must be set before the bytes are copied into the
        // file. In version 2 the number has the byte to itself; otherwise the bits outside
        // v3_vol_mask are kept.
        if (version_ == 2)
            r.bytes[game::v2_header_vol] = static_cast<std::uint8_t>(vol);
        else
            r.bytes[game::v3_header_vol] = static_cast<std::uint8_t>((r.bytes[game::v3_header_vol] & ~game::v3_vol_mask) | vol);
        vols.back().insert(vols.back().end(), r.bytes.begin(), r.bytes.end());
        for (auto [k, number] : r.named_by) {
            std::vector<std::uint8_t>& list = entries[k];
            // A new sound may lie beyond the directory's end: number 7 needs room for 8 entries.
            std::size_t needed = static_cast<std::size_t>(number + 1) * game::entry_bytes;
            if (list.size() < needed)
                list.resize(needed, 0xFF);  // empty entries between
            entry_encode(&list[static_cast<std::size_t>(number) * game::entry_bytes],
                         {false, vol, static_cast<std::uint32_t>(offset)});
        }
    }

    // Every file the change writes or removes may be written.
    for (int v = 0; v < static_cast<int>(vols.size()); v++)
        writable_check(folder_, folder_ / vol_name(v));
    for (int k = 0; k < game::kinds; k++)
        if (version_ == 2 && !directory_names_[k].empty())
            writable_check(folder_, folder_ / directory_names_[k]);
    if (version_ == 3)
        writable_check(folder_, folder_ / directory_name_);

    interruptions_held held;
    std::uintmax_t before = vol_bytes_total();
    staged_change change(folder_);
    for (int v = 0; v < static_cast<int>(vols.size()); v++) {
        const std::vector<std::uint8_t>* old = vol_bytes(v);
        if (old == nullptr || *old != vols[v])
            change.write(vol_name(v), vols[v]);
    }
    // Everything has moved into the files from VOL.0 on, so the higher ones hold no record any
    // more: with two files packed, VOL.2 and above go.
    for (const auto& [v, name] : vol_files_)
        if (v >= static_cast<int>(vols.size()))
            change.remove(name);
    if (version_ == 2) {
        for (int k = 0; k < game::kinds; k++)
            if (!directory_names_[k].empty() && entries[k] != entries_[k])
                change.write(directory_names_[k], entries[k]);
    } else {
        // each section's entries in place; the sound section runs to the end of the file
        std::vector<std::uint8_t> directory = directory_;
        for (int k = 0; k < game::kinds; k++) {
            // Cut back to the section's start, the directory is then exactly as long as the first
            // index written, so the sound entries are appended one byte after another and no old
            // tail remains behind them.
            if (k == static_cast<int>(game::kind::sound))
                directory.resize(section_starts_[k]);
            for (std::size_t i = 0; i < entries[k].size(); i++) {
                std::size_t at = section_starts_[k] + i;
                if (at < directory.size())
                    directory[at] = entries[k][i];
                else
                    directory.push_back(entries[k][i]);
            }
        }
        if (directory != directory_)
            change.write(directory_name_, directory);
    }
    change.commit();
    // vol_files_ still lists the old files until the folder is reopened below, so the new total is
    // summed from vols.
    std::uintmax_t after = 0;
    for (const auto& v : vols)
        after += v.size();
    if (verbose)
        std::printf("%s(): the VOL files held %s bytes, %s after the rebuild\n", "main", count_text(before).c_str(),
                    count_text(after).c_str());
    *this = open(folder_);
    return true;
}

void game_folder::rebuild(bool verbose)
{
    std::uintmax_t free = 0;
    if (!rebuild_with(0, nullptr, verbose, free))
        fail("%s(): the game's records do not fit %s to %s\n", "main", terminal_safe(vol_name(0)).c_str(),
             terminal_safe(vol_name(game::max_vol_of(version_))).c_str());
}

}  // namespace sndgame
