#include "lib/output_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "lib/error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporaries being written, for a signal handler to remove.  A slot
// is filled while the interrupting signals are blocked, right as mkstemp
// makes the file, and emptied only once the file is gone or renamed, so
// that no moment leaves one behind.
constexpr int max_temporaries = 8;
std::atomic<const char*> live_temporaries[max_temporaries];
static_assert(std::atomic<const char*>::is_always_lock_free, "read from a signal handler");

// The signals that end a run by default and may come while it writes.
constexpr int interrupting_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

sigset_t interrupting_set()
{
    sigset_t set;
    ::sigemptyset(&set);
    for (int sig : interrupting_signals)
        ::sigaddset(&set, sig);
    return set;
}

// Only async-signal-safe calls: unlink, signal, sigprocmask, raise.
extern "C" void temporaries_remove_and_die(int sig)
{
    for (auto& slot : live_temporaries)
        if (const char* path = slot.load())
            ::unlink(path);
    ::signal(sig, SIG_DFL);
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
}

// Once per process.  A signal the caller ignores (as nohup ignores SIGHUP)
// stays ignored.  An output past the file-size limit is a failed write
// (EFBIG), not a signal that would leave the temporary behind.
void handlers_install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = temporaries_remove_and_die;
    action.sa_mask = interrupting_set();
    for (int sig : interrupting_signals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            ::sigaction(sig, &action, nullptr);
    }
    ::signal(SIGXFSZ, SIG_IGN);
}

// mkstemp's descriptor for pattern, the file's path entered in a free
// slot before any interrupting signal can come.  slot is set to that
// slot's index, or -1 when every one is taken (the file is then made
// all the same, unguarded).
int temporary_make(std::string& pattern, int& slot)
{
    handlers_install();
    sigset_t set = interrupting_set(), old;
    ::sigprocmask(SIG_BLOCK, &set, &old);
    int fd = ::mkstemp(pattern.data());
    slot = -1;
    for (int i = 0; fd >= 0 && slot < 0 && i < max_temporaries; i++) {
        const char* empty = nullptr;
        if (live_temporaries[i].compare_exchange_strong(empty, pattern.c_str()))
            slot = i;
    }
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    return fd;
}

void temporary_forget(int& slot)
{
    if (slot >= 0)
        live_temporaries[slot].store(nullptr);
    slot = -1;
}

mode_t default_mode()
{
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

output_file::~output_file() { abandon(); }

void output_file::abandon()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_forget(slot_);
    temporary_.clear();
    failed_ = true;
}

bool output_file::open(const char* path, flush when)
{
    abandon();
    failed_ = false;
    flush_ = when;
    target_ = path;
    struct stat old {};
    bool exists = ::stat(path, &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        fd_ = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
        failed_ = fd_ < 0;
        return !failed_;
    }
    if (exists) {
        // A file the user may not write stays as it is, as with a plain open.
        if (::access(path, W_OK) != 0) {
            failed_ = true;
            return false;
        }
        char resolved[PATH_MAX];
        if (::realpath(path, resolved) != nullptr)
            target_ = resolved;
    }

    std::string::size_type slash = target_.rfind('/');
    std::string::size_type base = slash == std::string::npos ? 0 : slash + 1;
    temporary_ = target_.substr(0, base) + "." + target_.substr(base) + ".XXXXXX";
    fd_ = temporary_make(temporary_, slot_);
    if (fd_ < 0) {
        temporary_.clear();
        failed_ = true;
        return false;
    }
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    // The old owner where that is allowed (giving a file away takes
    // privileges; without them the file is ours), then the mode, which a
    // change of owner may have cut.
    [[maybe_unused]] bool owner_kept = exists && ::fchown(fd_, old.st_uid, old.st_gid) == 0;
    if (::fchmod(fd_, exists ? old.st_mode & 07777 : default_mode()) != 0) {
        abandon();
        return false;
    }
    return true;
}

bool output_file::write(const std::uint8_t* data, std::size_t size)
{
    // Written directly, the path may be our own standard output: what was
    // printed before must come out first.
    if (temporary_.empty())
        std::fflush(stdout);
    while (!failed_ && size > 0) {
        ssize_t written = ::write(fd_, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            abandon();
            break;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return !failed_;
}

bool output_file::commit()
{
    if (failed_ || fd_ < 0) {
        abandon();
        return false;
    }
    int fd = fd_;
    fd_ = -1;
    bool to_disk = flush_ == flush::to_disk && !temporary_.empty();  // a device or pipe is not a disk file
    if ((to_disk && ::fsync(fd) != 0) || ::close(fd) != 0 ||
        (!temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0)) {
        abandon();
        return false;
    }
    if (to_disk) {
        // the rename itself is on the disk once the folder is
        std::string::size_type slash = target_.rfind('/');
        std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash);
        int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        bool synced = dir >= 0 && ::fsync(dir) == 0;
        if (dir >= 0)
            ::close(dir);
        if (!synced) {
            temporary_forget(slot_);
            temporary_.clear();
            return false;
        }
    }
    temporary_forget(slot_);
    temporary_.clear();
    return true;
}

void output_open(output_file& out, const char* path)
{
    if (!out.open(path))
        fail("%s(): unable to open output\n", "main");
}

void output_write(output_file& out, const std::uint8_t* data, std::size_t size)
{
    if (!out.write(data, size))
        fail("%s(): unable to write output\n", "main");
}

void output_commit(output_file& out)
{
    if (!out.commit())
        fail("%s(): unable to write output\n", "main");
}

void output_save(const char* path, const void* data, std::size_t size)
{
    output_file out;
    output_open(out, path);
    output_write(out, static_cast<const std::uint8_t*>(data), size);
    output_commit(out);
}
