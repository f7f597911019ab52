#include "lib/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "lib/error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    temporary_.clear();
    failed_ = true;
}

bool output_file::open(const char* path)
{
    abandon();
    failed_ = false;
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
    fd_ = ::mkstemp(temporary_.data());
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
    if (::close(fd) != 0 ||
        (!temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0)) {
        abandon();
        return false;
    }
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
