/*
 * Puts a sound in a game or takes one out, by writing its record to a VOL file and its entry to
 * the directory. sound_put picks a place after the last named record, record_of adds the header,
 * and record_store writes and flushes the record before directory_write names it, so the new entry
 * does not point at bytes still to be written. If either write fails, record_store tries to put
 * the VOL file back. When no place is left at the end, the game is rebuilt through rebuild_with
 * instead.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/bytes.h"
#include "lib/error.h"
#include "lib/output_file.h"
#include "lib/text.h"
#include "sndgame/game.h"
#include "sndgame/game_files.h"
#include "sndgame/journal.h"

namespace fs = std::filesystem;

namespace sndgame {
namespace {

}  // namespace

bool written_at(int fd, const std::uint8_t* data, std::size_t size, std::size_t offset)
{
    // pwrite may take only part of the data, so the loop goes on from done. A size of 0 succeeds
    // without a call.
    for (std::size_t done = 0; done < size;) {
        ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 sets no errno, and callers print the reason from it.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void durable_save(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    output_file out;
    if (!out.open(path.c_str(), output_file::flush::to_disk) || !out.write(bytes.data(), bytes.size()) ||
        !out.commit())
        fail("%s(): unable to write \"%s\": %s\n", "main", terminal_safe(path.string()).c_str(), std::strerror(errno));
}

void writable_check(const fs::path& folder, const fs::path& file)
{
    for (const fs::path& path : {folder, file}) {
        // A file that does not exist yet is passed over: the folder, checked first, decides
        // whether it can be made.
        std::error_code error;
        if (path == file && !fs::exists(path, error))
            continue;
        if (::access(path.c_str(), W_OK) != 0)
            fail("%s(): unable to write \"%s\": %s\n", "main", terminal_safe(path.string()).c_str(),
                 std::strerror(errno));
    }
}

std::vector<std::uint8_t> game_folder::record_of(const std::vector<std::uint8_t>& data, int vol) const
{
    // The header starts as zeros and the data follows it unpacked. The length has to fit the
    // header's 16-bit field; sound_put checks the size against max_resource_bytes before it calls
    // this.
    std::vector<std::uint8_t> bytes(header_bytes());
    auto length = static_cast<unsigned>(data.size());
    bytes[0] = game::signature_0;
    bytes[1] = game::signature_1;
    if (version_ == 2) {
        bytes[game::v2_header_vol] = static_cast<std::uint8_t>(vol);
        u16_write(&bytes[game::v2_header_length], length);
    } else {
        bytes[game::v3_header_vol] = static_cast<std::uint8_t>(vol);  // p000 vvvv, not a picture
        // Equal expanded and stored lengths go with data that is not compressed.
        u16_write(&bytes[game::v3_header_expanded], length);
        u16_write(&bytes[game::v3_header_stored], length);  // stored as it is
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

void game_folder::directory_write(const std::vector<std::uint8_t>& entries, bool verbose)
{
    std::vector<std::uint8_t> bytes;
    std::string name = directory_name();
    if (version_ == 2) {
        bytes = entries;
    } else {
        // the sound section runs to the end of the file: the others stay where they are
        bytes.assign(directory_.begin(), directory_.begin() + static_cast<long>(sound_section_));
        bytes.insert(bytes.end(), entries.begin(), entries.end());
    }
    if (verbose)
        std::printf("%s(): writing %s\n", "main", terminal_safe(name).c_str());
    durable_save(folder_ / name, bytes);
    // The members change only after durable_save returns, so when it throws they still hold the
    // old directory.
    sound_entries() = entries;
    if (version_ == 3)
        directory_ = std::move(bytes);
}

// The bytes past offset are named by no entry: the record goes over them,
// and what is left of them past its end goes once the directory names the
// record.  Until then a failure puts them back as they were.
void game_folder::record_store(int n, int vol, std::size_t offset, const std::vector<std::uint8_t>& record,
                               bool verbose)
{
    std::string name = vol_name(vol);
    fs::path path = folder_ / name;
    bool made = vol_files_.count(vol) == 0;
    const std::vector<std::uint8_t>* old = vol_bytes(vol);
    // A copy, because undo needs the old bytes after the file has been overwritten, and the cache
    // is rebuilt from them at the end.
    std::vector<std::uint8_t> before = old != nullptr ? *old : std::vector<std::uint8_t>{};
    std::size_t end = offset + record.size();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        fail("%s(): unable to write \"%s\": %s\n", "main", terminal_safe(path.string()).c_str(), std::strerror(errno));
    auto undo = [&] {
        if (made) {
            ::unlink(path.c_str());
            folder_sync(folder_);
            return;
        }
        // Only old bytes the record covered need writing back. With 200 old bytes and a 50-byte
        // record at 100, end is 150 and bytes 100 to 149 are restored; with 120 old bytes, 100 to
        // 119 are, and the truncation drops the rest of the record.
        std::size_t kept = std::min(before.size(), end);
        if (kept > offset)
            written_at(fd, before.data() + offset, kept - offset, offset);
        if (::ftruncate(fd, static_cast<off_t>(before.size())) == 0)
            ::fsync(fd);
    };
    if (verbose)
        std::printf("%s(): writing %zu bytes to %s at offset 0x%05zX\n", "main", record.size(),
                    terminal_safe(name).c_str(), offset);
    if (!written_at(fd, record.data(), record.size(), offset) || ::fsync(fd) != 0 ||
        (made && !folder_sync(folder_))) {
        // Saved first, since undo and close may change errno before the message is made.
        int error = errno;
        undo();
        ::close(fd);
        fail("%s(): unable to write \"%s\": %s\n", "main", terminal_safe(path.string()).c_str(), std::strerror(error));
    }

    std::vector<std::uint8_t> entries = sound_entries();
    // Sound 5 needs six entries of three bytes, 18 in all, and its own starts at byte 15. Three
    // 0xFF bytes make an empty entry, the same value entry_encode writes for one.
    std::size_t needed = static_cast<std::size_t>(n + 1) * game::entry_bytes;
    if (entries.size() < needed)
        entries.resize(needed, 0xFF);  // empty entries between
    entry_encode(&entries[static_cast<std::size_t>(n) * game::entry_bytes],
                 {false, vol, static_cast<std::uint32_t>(offset)});
    try {
        directory_write(entries, verbose);
    } catch (...) {
        // The directory was not saved, so the record it would have named is taken out of the VOL
        // file again.
        undo();
        ::close(fd);
        throw;
    }
    // The directory names the new record: the rest of the old tail is no one's.
    if (before.size() > end && ::ftruncate(fd, static_cast<off_t>(end)) == 0)
        ::fsync(fd);
    ::close(fd);
    // The cached file is made to match the disk: the old bytes up to offset, then the record, with
    // nothing after it.
    vol_files_[vol] = name;
    std::vector<std::uint8_t>& now = vols_[vol];
    now.assign(before.begin(), before.begin() + static_cast<long>(std::min(before.size(), offset)));
    now.insert(now.end(), record.begin(), record.end());
}

void game_folder::sound_put(int n, const std::vector<std::uint8_t>& data, bool verbose)
{
    if (data.size() > game::max_resource_bytes)
        fail("%s(): sound too large for a resource: %zu bytes, at most %zu\n", "main", data.size(), game::max_resource_bytes);
    writable_check(folder_, folder_ / directory_name());
    interruptions_held held;

    // Where each VOL file's named records end, and whether any lies past
    // the interpreter's reach.
    const int reach = game::max_vol_of(version_);
    // Records at 100 (40 bytes) and 300 (20 bytes) in one VOL file give an end of 320. Gaps
    // between records are not reused here; only a rebuild closes them.
    std::map<int, std::size_t> ends;
    bool beyond = false;
    for (const record& r : records()) {
        std::size_t& e = ends[r.vol];
        e = std::max(e, r.offset + r.size);
        beyond |= r.vol > reach;
    }
    if (!beyond) {
        // With no VOL file within reach this stays 0, and record_store creates that file.
        int vol = 0;
        for (const auto& [v, file] : vol_files_)
            if (v <= reach)
                vol = v;
        // A VOL file without named records is written from its start, over whatever it holds.
        std::size_t offset = ends.count(vol) ? ends[vol] : 0;
        // A record may start at max_start but not past it. Beyond that, the next VOL file is begun
        // at 0; in the last one within reach, offset stays too large and control falls through to
        // the rebuild.
        if (offset > game::max_start && vol < reach) {
            vol++;
            offset = 0;
        }
        if (offset <= game::max_start) {
            writable_check(folder_, folder_ / vol_name(vol));
            record_store(n, vol, offset, record_of(data, vol), verbose);
            return;
        }
    }
    if (verbose)
        std::printf("%s(): %s: rebuilding the game first\n", "main",
                    beyond ? "an entry names a VOL file past the interpreter's reach" : "no room left at the end");
    // Filled in by rebuild_with, for the message when even a rebuilt game has no room.
    std::uintmax_t free = 0;
    if (!rebuild_with(n, &data, verbose, free))
        fail("%s(): no room for the sound's %s bytes: rebuilt, the game's VOL files have %s bytes free (%s to %s)\n",
             "main", count_text(header_bytes() + data.size()).c_str(), count_text(free).c_str(),
             terminal_safe(vol_name(0)).c_str(), terminal_safe(vol_name(reach)).c_str());
}

void game_folder::sound_delete(int n, bool verbose)
{
    // Only the entry is emptied; the record's bytes stay in the VOL file. If they lie after the
    // last named record, a later sound_put may write over them. n must be a sound that has an
    // entry, as the table is not grown here.
    writable_check(folder_, folder_ / directory_name());
    interruptions_held held;
    std::vector<std::uint8_t> entries = sound_entries();
    entry_encode(&entries[static_cast<std::size_t>(n) * game::entry_bytes], {true, 0, game::no_offset});
    directory_write(entries, verbose);
}

}  // namespace sndgame
