#include "sndstudio/game_run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lib/error.h"
#include "lib/text.h"
#include "sndrender/scummvm_play.h"
#include "sndstudio/sound_json.h"

extern char** environ;

namespace sndstudio {
namespace {

namespace run {
constexpr auto term_grace = std::chrono::seconds(2);  // after SIGTERM, before SIGKILL
constexpr int poll_ms = 100;                 // ms between looks where the system gives no pidfd
constexpr std::size_t read_block = 4096;     // bytes read from its output at a time
constexpr std::size_t line_most = 16 << 10;  // bytes: a longer line is printed in pieces
constexpr int fd_most_unbounded = 1 << 16;   // descriptors closed one by one without close_range
}  // namespace run

constexpr const char* no_display =
    "no display to run the game on: the studio was started without DISPLAY or WAYLAND_DISPLAY";
constexpr const char* no_scummvm = "running the game needs ScummVM: apt-get install scummvm";

bool set(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// fd itself where it is no standard descriptor, else a copy above them
// (close-on-exec), so that laying out 0, 1 and 2 never closes it.
int above_standard(int fd)
{
    return fd > STDERR_FILENO || fd < 0 ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
}

// In the child of a process with threads: only calls safe in a signal
// handler.  An errno written to report tells the parent it did not start;
// report closes at exec.
[[noreturn]] void child_run(const char* program, char* const* argv, char* const* envp, pid_t parent, int report,
                            int out, int fd_most)
{
    report = above_standard(report);
    if (report < 0)
        ::_exit(127);
    auto quit = [report](int error) {
        [[maybe_unused]] ssize_t written = ::write(report, &error, sizeof error);
        ::_exit(127);
    };
    // The studio blocks SIGINT and SIGTERM and ignores SIGPIPE; ScummVM takes them as usual.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &plain, nullptr);
    // Sent when the thread that forked it ends: that thread lives as long
    // as this child does, unless the studio itself ends.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
        quit(errno);
    if (::getppid() != parent)
        ::_exit(127);  // the studio ended before the line above
    int in = above_standard(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    int to = above_standard(out >= 0 ? out : ::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (in < 0 || to < 0)
        quit(errno);
    if (::dup2(in, STDIN_FILENO) < 0 || ::dup2(to, STDOUT_FILENO) < 0 || ::dup2(to, STDERR_FILENO) < 0)
        quit(errno);
    if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = STDERR_FILENO + 1; fd < fd_most; fd++)
            if (fd != report)
                ::close(fd);
    ::execve(program, argv, envp);
    quit(errno);
    ::_exit(127);
}

// Prints each whole line of pending after data is added, and a line
// grown past line_most as it is.
void lines_print(std::string& pending, const char* data, std::size_t size)
{
    pending.append(data, size);
    std::size_t from = 0;
    for (std::size_t end; (end = pending.find('\n', from)) != std::string::npos; from = end + 1)
        std::printf("scummvm: %s\n", terminal_safe(pending.substr(from, end - from)).c_str());
    pending.erase(0, from);
    if (pending.size() >= run::line_most) {
        std::printf("scummvm: %s\n", terminal_safe(pending).c_str());
        pending.clear();
    }
}

int fd_most()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY ||
        files.rlim_cur > static_cast<rlim_t>(run::fd_most_unbounded))
        return run::fd_most_unbounded;
    return static_cast<int>(files.rlim_cur);
}

}  // namespace

struct game_runner::launch {
    std::string program;
    std::string path_option;  // --path=FOLDER
    bool verbose;
};

game_runner::~game_runner()
{
    std::lock_guard<std::mutex> turn(turn_);
    if (!watcher_.joinable())
        return;
    {
        std::unique_lock<std::mutex> lock(state_);
        // Not yet reaped, so the pid is still that ScummVM's.
        if (!ended_) {
            ::kill(pid_, SIGTERM);
            if (!state_changed_.wait_for(lock, run::term_grace, [this] { return ended_; }))
                ::kill(pid_, SIGKILL);
        }
    }
    watcher_.join();
}

bool game_runner::start(const std::string& folder, bool verbose)
{
    std::lock_guard<std::mutex> turn(turn_);
    {
        std::lock_guard<std::mutex> lock(state_);
        if (!ended_)
            return false;
    }
    if (watcher_.joinable())
        watcher_.join();  // reaped already: it has said so, or is saying it
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY"))
        throw refusal(409, no_display);
    std::string program;
    try {
        fail_quietly quiet;
        program = sndrender::scummvm_program();
    } catch (const run_error&) {
        throw refusal(409, no_scummvm);
    }
    launch what{program, "--path=" + std::filesystem::absolute(folder).string(), verbose};
    {
        std::lock_guard<std::mutex> lock(state_);
        told_ = false;
        start_error_ = 0;
    }
    watcher_ = std::thread([this, what] { watch(what); });
    std::unique_lock<std::mutex> lock(state_);
    state_changed_.wait(lock, [this] { return told_; });
    if (start_error_ == 0)
        return true;
    int error = start_error_;
    lock.unlock();
    watcher_.join();
    throw refusal(409, std::string("ScummVM did not start: ") + std::strerror(error));
}

void game_runner::ended_mark(int error)
{
    std::lock_guard<std::mutex> lock(state_);
    ended_ = true;
    if (!told_) {
        told_ = true;
        start_error_ = error;
    }
    state_changed_.notify_all();
}

void game_runner::watch(const launch& what)
{
    // Everything the child uses is made before the fork.
    std::string auto_detect = "--auto-detect";
    std::vector<char*> argv = {const_cast<char*>(what.program.c_str()), const_cast<char*>(what.path_option.c_str()),
                               auto_detect.data(), nullptr};
    char** envp = environ;
    const pid_t parent = ::getpid();
    const int closed_below = fd_most();
    int report[2] = {-1, -1}, out[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0 || (what.verbose && ::pipe2(out, O_CLOEXEC) != 0)) {
        int error = errno;
        for (int fd : {report[0], report[1]})
            if (fd >= 0)
                ::close(fd);
        ended_mark(error);
        return;
    }
    pid_t pid = ::fork();
    if (pid == 0)
        child_run(argv[0], argv.data(), envp, parent, report[1], out[1], closed_below);
    int fork_error = errno;
    ::close(report[1]);
    if (out[1] >= 0)
        ::close(out[1]);
    if (pid < 0) {
        ::close(report[0]);
        if (out[0] >= 0)
            ::close(out[0]);
        ended_mark(fork_error);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(state_);
        pid_ = pid;
        ended_ = false;
    }
    int error = 0;
    ssize_t got = 0;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    int status = 0;
    if (got == sizeof error) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (out[0] >= 0)
            ::close(out[0]);
        ended_mark(error != 0 ? error : EINVAL);
        return;
    }
    if (what.verbose)
        std::printf("run: %s %s %s\n", terminal_safe(what.program).c_str(), terminal_safe(what.path_option).c_str(),
                    auto_detect.c_str());
    {
        std::lock_guard<std::mutex> lock(state_);
        told_ = true;
        state_changed_.notify_all();
    }

    // Its lines as they come, until it ends: a program it starts may hold
    // its output open longer, so its end is watched by itself.
    int ends = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    int from = out[0];
    std::string pending;
    std::vector<char> block(run::read_block);
    for (;;) {
        pollfd looks[2] = {{from, POLLIN, 0}, {ends, POLLIN, 0}};
        int ready = ::poll(looks, 2, ends >= 0 ? -1 : run::poll_ms);
        if (ready > 0 && from >= 0 && looks[0].revents != 0) {
            ssize_t n = ::read(from, block.data(), block.size());
            if (n > 0)
                lines_print(pending, block.data(), static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(from);
                from = -1;
            }
        }
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            break;
        if (ready < 0 && errno != EINTR)
            ::poll(nullptr, 0, run::poll_ms);
    }
    if (from >= 0) {
        ::fcntl(from, F_SETFL, ::fcntl(from, F_GETFL) | O_NONBLOCK);  // what it wrote before it ended
        for (ssize_t n; (n = ::read(from, block.data(), block.size())) > 0;)
            lines_print(pending, block.data(), static_cast<std::size_t>(n));
        ::close(from);
    }
    if (!pending.empty())
        std::printf("scummvm: %s\n", terminal_safe(pending).c_str());
    if (ends >= 0)
        ::close(ends);
    {
        // Reaped and marked at once, so that no signal goes to its pid after.
        std::lock_guard<std::mutex> lock(state_);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ended_ = true;
        state_changed_.notify_all();
    }
    if (what.verbose && WIFSIGNALED(status))
        std::printf("run: ScummVM ended by signal %d\n", WTERMSIG(status));
    else if (what.verbose)
        std::printf("run: ScummVM ended with status %d\n", WEXITSTATUS(status));
}

}  // namespace sndstudio
