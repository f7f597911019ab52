/*
 * Runs a program as a child process and hands back what it printed and how it ended. The child's
 * output goes to files in a temporary folder of its own, so it can be read while the child runs
 * and cannot block on a full pipe. The constructor starts the child; it may then be polled or
 * signalled, and wait collects the result. The pid and the reaped flag together tell whether there
 * is still a child to signal or wait for, and the destructor kills one that is left and removes
 * the folder.
 */
#include "tests/support/tool.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/files.h"

// The child of a process with threads may use only what is safe in a
// signal handler until it runs the program: everything it needs is made
// before, and without in_child it is started by posix_spawn, which uses
// nothing else.
tool_process::tool_process(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd, const std::function<void()>& in_child,
                           const std::vector<std::string>& env)
{
    // mkdtemp writes the folder's real name over the six X's, so it needs a string it may change.
    std::string pattern = (std::filesystem::temp_directory_path() / "agisnd-capture-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    capture_ = pattern;
    const std::string out_path = capture_ + "/out";
    const std::string err_path = capture_ + "/err";
    // The pointers borrow the strings of program and args, which outlive the start; exec takes
    // them as non-const but does not write to them.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Without env the child gets this process's environment as it is;
    // with it, the inherited entries but the names env sets, then env.
    std::vector<std::string> environment;
    std::vector<char*> envp;
    if (!env.empty()) {
        for (char** e = environ; *e != nullptr; e++) {
            std::string_view entry(*e);
            std::string_view name = entry.substr(0, entry.find('='));
            // The = must follow right after the name: HOME=/x in env replaces an inherited
            // HOME=/root but leaves HOMEDIR=/y alone.
            bool set = std::any_of(env.begin(), env.end(), [name](const std::string& own) {
                return own.size() > name.size() && own.compare(0, name.size(), name) == 0 && own[name.size()] == '=';
            });
            if (!set)
                environment.emplace_back(entry);
        }
        environment.insert(environment.end(), env.begin(), env.end());
        // Pointers are taken only once the list is complete, since adding to it could move the
        // strings.
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
    }

    if (!in_child) {
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        // The error comes back as the return value, not in errno. The program is given as a path
        // and is not looked up in PATH.
        int error = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(),
                                  env.empty() ? environ : envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            pid_ = -1;
            // A constructor that throws gets no destructor call, so the folder is removed here.
            std::error_code ignored;
            std::filesystem::remove_all(capture_, ignored);
            throw std::runtime_error("unable to start " + program + ": " + std::strerror(error));
        }
        return;
    }

    // A hook has to run inside the child before the program does, which posix_spawn has no way to
    // do.
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit skips the exit handlers and the stream buffers copied from the parent, which would
        // otherwise run or be written twice. The parent sees a failure here as exit status 127,
        // not as an exception.
        if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // Runs after the redirection, so that anything it prints is captured; limits it sets stay
        // in force across exec.
        in_child();
        if (env.empty())
            ::execv(program.c_str(), argv.data());
        else
            ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
}

tool_process::~tool_process()
{
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(capture_, ignored);
}

void tool_process::signal(int sig)
{
    // A child that has ended but is not yet reaped keeps its pid, so the signal cannot reach
    // another process.
    if (pid_ > 0 && !reaped_)  // never -1, which would signal every process; never a reused pid
        ::kill(pid_, sig);
}

std::string tool_process::out_so_far() const
{
    std::string path = capture_ + "/out";
    return std::filesystem::exists(path) ? file_read(path) : std::string();
}

bool tool_process::ended()
{
    // waitpid gives 0 while the child runs. Once it gives the pid the status is spent, so it is
    // kept in wstatus_ for wait to use.
    if (pid_ > 0 && !reaped_ && ::waitpid(pid_, &wstatus_, WNOHANG) == pid_)
        reaped_ = true;
    return pid_ <= 0 || reaped_;
}

tool_result tool_process::wait()
{
    // Where ended has already reaped the child, its saved status is used instead of a second
    // waitpid.
    if (pid_ > 0 && !reaped_)
        ::waitpid(pid_, &wstatus_, 0);
    // Leaves the destructor nothing to kill. A further call returns the same result, from the
    // saved status and the files.
    pid_ = -1;
    reaped_ = false;
    return result_of(wstatus_);
}

tool_result tool_process::result_of(int wstatus) const
{
    // A child ended before it opened them has said nothing.
    auto said = [this](const char* name) {
        std::string path = capture_ + "/" + name;
        return std::filesystem::exists(path) ? file_read(path) : std::string();
    };
    // An exit with 3 gives status 3 and signal 0; a death by SIGKILL gives status -1 and signal 9.
    tool_result result{said("out"), said("err"),
                       WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1,
                       WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0};
    return result;
}

tool_result tool_run(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd)
{
    // The result is built before the temporary process object goes, and its capture folder with
    // it.
    return tool_process(program, args, cwd).wait();
}

std::string args_label(const std::vector<std::string>& args)
{
    std::string label;
    // The brackets keep empty arguments and spaces visible: -i and "a b" give " [-i] [a b]".
    for (const auto& arg : args)
        label += " [" + arg + "]";
    return label;
}

std::string probe_result(const std::string& chromium, const std::string& folder, const std::string& probe,
                         int virtual_ms)
{
    // The page runs on virtual time, and its DOM is then printed to standard output. The profile
    // is kept inside folder, so runs that share a folder share it.
    std::vector<std::string> args = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--allow-file-access-from-files", "--mute-audio",
                                     "--user-data-dir=" + folder + "/profile",
                                     "--virtual-time-budget=" + std::to_string(virtual_ms), "--dump-dom",
                                     "file://" + folder + "/" + probe};
    if (::geteuid() == 0)
        args.insert(args.begin(), "--no-sandbox");  // chromium will not start sandboxed as root
    tool_result r = tool_run(chromium, args, folder);
    std::size_t start = r.out.find("<pre id=\"result\">");
    if (r.status != 0 || start == std::string::npos)
        return "chromium: " + std::to_string(r.status) + "\n" + r.out + r.err;
    // 17 is the length of the opening tag searched for above. Without a closing tag the count is
    // cut to the rest of the output. The text is as serialised, so a < in it reads &lt;.
    start += 17;
    return r.out.substr(start, r.out.find("</pre>", start) - start);
}
