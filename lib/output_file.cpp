#include "lib/output_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "lib/error.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The named temporaries, for a signal handler to remove.  A slot is
// filled while the interrupting signals are blocked, right as the file
// gets its name, and emptied only once the file is gone or renamed, so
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

// make(name)'s descriptor (or result), the temporary's path entered in a
// free slot before any interrupting signal can come.  slot is set to that
// slot's index, or -1 when every one is taken (the file is then made all
// the same, unguarded).
template <typename Make>
int temporary_make(std::string& name, int& slot, Make make)
{
    sigset_t set = interrupting_set(), old;
    ::sigprocmask(SIG_BLOCK, &set, &old);
    int fd = make(name);
    slot = -1;
    for (int i = 0; fd >= 0 && slot < 0 && i < max_temporaries; i++) {
        const char* empty = nullptr;
        if (live_temporaries[i].compare_exchange_strong(empty, name.c_str()))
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

bool unnamed_allowed = true;

constexpr char name_letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t name_random_letters = 6;  // as mkstemp's XXXXXX

std::string folder_of(const std::string& path)
{
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary's name for path with letters at the end: "dir/.name.XXXXXX".
std::string temporary_pattern(const std::string& path, const char* letters)
{
    std::string::size_type slash = path.rfind('/');
    std::string::size_type base = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, base) + "." + path.substr(base) + "." + letters;
}

// Six letters for a fresh name: from the kernel's random source, or where
// it has none to give yet, from the clock and a count.
std::string letters_fresh()
{
    static unsigned count = 0;
    std::uint8_t bytes[name_random_letters];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t seed = static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(::getpid()) << 32 ^
                             std::uint64_t{count++} * 0x9E3779B97F4A7C15u;
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(seed);
            seed = seed * 6364136223846793005u + 1442695040888963407u;
        }
    }
    std::string letters;
    for (std::uint8_t b : bytes)
        letters += name_letters[b % (sizeof name_letters - 1)];
    return letters;
}

// Gives the unnamed file fd the name path: through /proc, which anyone
// may, or with AT_EMPTY_PATH, which takes CAP_DAC_READ_SEARCH.
bool unnamed_name(int fd, const std::string& path)
{
    char proc[32];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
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
    int error = errno;  // why it failed, for the caller to say
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_forget(slot_);
    temporary_.clear();
    unnamed_ = false;
    failed_ = true;
    errno = error;
}

bool output_file::temporary_name(const std::string& name)
{
    std::size_t size = name.size();
    if (size < 3 + name_random_letters || name[0] != '.' || name[size - name_random_letters - 1] != '.')
        return false;
    return name.find_first_not_of(name_letters, size - name_random_letters) == std::string::npos;
}

void output_file::unnamed_allow(bool allowed) { unnamed_allowed = allowed; }

bool output_file::named_open()
{
    temporary_ = temporary_pattern(target_, "XXXXXX");
    fd_ = temporary_make(temporary_, slot_, [](std::string& pattern) { return ::mkstemp(pattern.data()); });
    if (fd_ < 0) {
        temporary_.clear();
        failed_ = true;
        return false;
    }
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    return true;
}

bool output_file::unnamed_link()
{
    for (int tries = 0; tries < 100; tries++) {
        temporary_ = temporary_pattern(target_, letters_fresh().c_str());
        int linked = temporary_make(temporary_, slot_, [this](const std::string& name) {
            return unnamed_name(fd_, name) ? 0 : -1;
        });
        if (linked == 0) {
            unnamed_ = false;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    temporary_.clear();
    return false;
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

    handlers_install();
    if (unnamed_allowed) {
        fd_ = ::open(folder_of(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        // a file system without unnamed files says EOPNOTSUPP; a kernel
        // older than them, EISDIR or EINVAL
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            failed_ = true;
            return false;
        }
        unnamed_ = fd_ >= 0;
    }
    if (fd_ < 0 && !named_open())
        return false;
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

void output_file::open_descriptor(int fd)
{
    abandon();
    failed_ = false;
    flush_ = flush::none;
    target_.clear();
    fd_ = fd;
}

bool output_file::write(const std::uint8_t* data, std::size_t size)
{
    // Written directly, the path may be our own standard output: what was
    // printed before must come out first.
    if (!unnamed_ && temporary_.empty())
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
    bool disk_file = unnamed_ || !temporary_.empty();  // a device or pipe is written directly
    bool to_disk = flush_ == flush::to_disk && disk_file;
    if (to_disk && ::fsync(fd_) != 0) {
        abandon();
        return false;
    }
    // An unnamed file is renamed the moment it is linked, nothing between
    // (not even its close), so that the named temporary lives for an instant.
    bool renamed = unnamed_;
    if (unnamed_ && (!unnamed_link() || ::rename(temporary_.c_str(), target_.c_str()) != 0)) {
        abandon();
        return false;
    }
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || (!renamed && !temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0)) {
        abandon();
        return false;
    }
    temporary_forget(slot_);
    temporary_.clear();
    if (to_disk) {
        // the rename itself is on the disk once the folder is
        int dir = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        bool synced = dir >= 0 && ::fsync(dir) == 0;
        if (dir >= 0)
            ::close(dir);
        return synced;
    }
    return true;
}

void output_open(output_file& out, const char* path)
{
    if (!out.open(path))
        open_fail("output", path, errno);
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

interruptions_held::interruptions_held()
{
    sigset_t set = interrupting_set();
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
}

interruptions_held::~interruptions_held()
{
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

bool interruptions_held::pending()
{
    sigset_t waiting;
    if (::sigpending(&waiting) != 0)
        return false;
    for (int sig : interrupting_signals) {
        struct sigaction action {};
        // an ignored signal held off waits all the same, and is dropped when let in
        if (::sigismember(&waiting, sig) == 1 && ::sigaction(sig, nullptr, &action) == 0 &&
            action.sa_handler != SIG_IGN)
            return true;
    }
    return false;
}
