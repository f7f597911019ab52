/*
 * Makes a change of several files survive being cut off. staged_change collects new contents in
 * flushed temporaries, and commit writes a journal of the steps before steps_take carries them
 * out. journal_finish reads such a journal back with steps_read and runs the same steps_take, so
 * each step must be harmless to repeat. The journal goes last, after a folder sync has made the
 * steps durable.
 */
#include "sndgame/journal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/common.h"
#include "lib/error.h"
#include "lib/output_file.h"
#include "lib/text.h"
#include "sndgame/game_files.h"
#include "sndgame/game_lock.h"

namespace fs = std::filesystem;

namespace sndgame {
namespace {

// The journal, a line a step after its first:
//   agisnd journal 1
//   rename .VOL.0.AbC12z VOL.0
//   remove VOL.5
//   end
constexpr const char* journal_head = "agisnd journal 1";
// A text without this line was not written whole, and steps_read refuses it.
constexpr const char* journal_end = "end";

[[noreturn]] void write_fail(const fs::path& path, int error)
{
    fail("%s(): unable to write \"%s\": %s\n", "main", terminal_safe(path.string()).c_str(), std::strerror(error));
}

struct journal_step {
    bool rename;
    std::string from, to;  // a removal: to alone
};

// The steps of a journal's text; nothing where it does not read whole or
// names anything but the game's files and their temporaries.
std::optional<std::vector<journal_step>> steps_read(const std::string& text)
{
    // Nothing is carried out while reading, so a bad line late in the text leaves the folder
    // untouched.
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != journal_head)
        return std::nullopt;
    std::vector<journal_step> steps;
    while (std::getline(lines, line)) {
        if (line == journal_end)
            return steps;
        std::istringstream words(line);
        std::string verb, a, b, extra;
        // extra catches a fourth word, which makes the line invalid. A removal has two words, so
        // its b stays empty.
        words >> verb >> a >> b >> extra;
        // The temporary must belong to its target: for ".VOL.0.AbC12z" and "VOL.0", the 6
        // characters from index 1 must be "VOL.0.". temporary_name is asked first.
        if (verb == "rename" && !b.empty() && extra.empty() && output_file::temporary_name(a) &&
            a.compare(1, b.size() + 1, b + ".") == 0 && game_file_name(b))
            steps.push_back({true, a, b});
        else if (verb == "remove" && b.empty() && game_file_name(a))
            steps.push_back({false, {}, a});
        else
            return std::nullopt;
    }
    return std::nullopt;  // no end: not a journal this program wrote
}

void steps_take(const fs::path& folder, const std::vector<journal_step>& steps)
{
    for (const journal_step& s : steps) {
        if (s.rename) {
            // a temporary already gone was renamed before the cut
            if (::rename((folder / s.from).c_str(), (folder / s.to).c_str()) != 0 && errno != ENOENT)
                write_fail(folder / s.to, errno);
        } else if (::unlink((folder / s.to).c_str()) != 0 && errno != ENOENT) {
            // A missing file is no error: an earlier run may have removed it already.
            write_fail(folder / s.to, errno);
        }
    }
    // The steps must be on disk before the journal goes; otherwise a power cut could lose both a
    // rename and the record of it.
    if (!folder_sync(folder))
        write_fail(folder, errno);
    if (::unlink((folder / journal_name).c_str()) != 0 && errno != ENOENT)
        write_fail(folder / journal_name, errno);
    if (!folder_sync(folder))
        write_fail(folder, errno);
}

}  // namespace

bool folder_sync(const fs::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = ::fsync(fd) == 0;
    // close may change errno, and callers report the reason fsync failed.
    int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

staged_change::~staged_change()
{
    // Once committed, the journal names the temporaries and a later run may still need them.
    if (committed_)
        return;
    for (const step& s : steps_)
        if (!s.temporary.empty())
            ::unlink((folder_ / s.temporary).c_str());
}

void staged_change::write(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    // mkostemp puts the name it chose in place of the X's, so the temporary's name is read back
    // from pattern.
    std::string pattern = (folder_ / ("." + name + ".XXXXXX")).string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        write_fail(folder_ / name, errno);
    std::string temporary = fs::path(pattern).filename().string();
    // Listed before any byte is written, so that the destructor removes the temporary if writing
    // fails.
    steps_.push_back({temporary, name});
    // the old file's permissions and, where allowed, its owner
    struct stat old {};
    if (::stat((folder_ / name).c_str(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // an owner we may not give: the file stays ours
        }
    } else {
        // The mask can be read only by setting it, so the second call puts it back. mkostemp makes
        // files private to their owner; with a mask of 022 a new file gets 0644 instead.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    bool written = written_at(fd, bytes.data(), bytes.size(), 0) && ::fsync(fd) == 0;
    int error = errno;
    // A failed close counts as a failed write, but does not replace an earlier error.
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written)
        write_fail(folder_ / name, error);
}

void staged_change::remove(const std::string& name)
{
    steps_.push_back({{}, name});
}

void staged_change::commit()
{
    // No steps, no journal: the folder is not touched.
    if (steps_.empty()) {
        committed_ = true;
        return;
    }
    // The temporaries' names last before the journal that names them.
    if (!folder_sync(folder_))
        write_fail(folder_, errno);
    std::string text = std::string(journal_head) + "\n";
    std::vector<journal_step> steps;
    for (const step& s : steps_) {
        text += s.temporary.empty() ? "remove " + s.name + "\n" : "rename " + s.temporary + " " + s.name + "\n";
        steps.push_back({!s.temporary.empty(), s.temporary, s.name});
    }
    text += std::string(journal_end) + "\n";
    output_file journal;
    if (!journal.open((folder_ / journal_name).c_str(), output_file::flush::to_disk) ||
        !journal.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) || !journal.commit())
        write_fail(folder_ / journal_name, errno);
    // Set before the steps are taken: if one throws, the destructor must leave the temporaries for
    // journal_finish.
    committed_ = true;  // from here on the change is made, now or by the next run
    steps_take(folder_, steps);
}

bool journal_pending(const fs::path& folder)
{
    // lstat looks at the name itself, so a symbolic link counts even when its target is missing.
    struct stat s {};
    return ::lstat((folder / journal_name).c_str(), &s) == 0;
}

void journal_finish(const fs::path& folder, bool verbose)
{
    if (!journal_pending(folder))
        return;
    std::optional<std::vector<std::uint8_t>> bytes = file_load((folder / journal_name).c_str());
    if (!bytes)
        fail("%s(): unable to read \"%s\": %s\n", "main", terminal_safe((folder / journal_name).string()).c_str(),
             std::strerror(errno));
    std::optional<std::vector<journal_step>> steps = steps_read(std::string(bytes->begin(), bytes->end()));
    // The exception also stops game_lock's constructor before it clears leftovers, so the journal
    // and the temporaries stay as they are.
    if (!steps)
        fail("%s(): \"%s\" is damaged: the change it names cannot be finished\n", "main", journal_name);
    if (verbose)
        std::printf("%s(): finishing a change that was cut off (%zu steps)\n", "main", steps->size());
    steps_take(folder, *steps);
}

}  // namespace sndgame
