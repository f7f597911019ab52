// POST /api/run: ScummVM, the interpreter players use, started on the
// studio's game on the user's display (here an Xvfb of the test's own),
// one at a time, ended with the studio, the game left as it was; and what
// it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "tests/cli/studio_client.h"
#include "tests/support/files.h"
#include "tests/support/scummvm.h"
#include "tests/support/tool.h"

namespace {

using namespace studio_test;

constexpr const char* xvfb_program = "/usr/bin/Xvfb";
constexpr const char* env_program = "/usr/bin/env";  // sets or clears the studio's environment, then is it
constexpr auto backstop = std::chrono::seconds(30);
constexpr auto gone_backstop = std::chrono::seconds(5);  // for ScummVM to go once the studio has ended
constexpr auto poll_step = std::chrono::milliseconds(20);
// ScummVM 2.7.0 crashes now and then as its engine starts (SIGSEGV,
// SIGABRT); a run it crashes in by itself is run again, this many at most.
constexpr int attempts = 4;

constexpr const char* no_display =
    "no display to run the game on: the studio was started without DISPLAY or WAYLAND_DISPLAY";

// Every file and folder under folder by its path there, with its bytes (a folder's: "/").
std::map<std::string, std::string> contents(const fs::path& folder)
{
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        found[fs::relative(entry.path(), folder).string()] = entry.is_directory() ? "/" : file_read(entry.path());
    return found;
}

// The words of process pid's command line; none where it has ended (or is a zombie).
std::vector<std::string> command_of(pid_t pid)
{
    std::string cmdline;
    try {
        cmdline = file_read("/proc/" + std::to_string(pid) + "/cmdline");
    } catch (const std::exception&) {
        return {};
    }
    std::vector<std::string> words;
    for (std::size_t at = 0, end; at < cmdline.size(); at = end + 1) {
        end = std::min(cmdline.find('\0', at), cmdline.size());
        words.push_back(cmdline.substr(at, end - at));
    }
    return words;
}

// Whether process pid runs with arg in its command line.
bool running_with(pid_t pid, const std::string& arg)
{
    std::vector<std::string> words = command_of(pid);
    return std::find(words.begin(), words.end(), arg) != words.end();
}

// The processes whose parent is parent and whose command line holds arg
// (any, where arg is empty).
std::vector<pid_t> children(pid_t parent, const std::string& arg = "")
{
    std::vector<pid_t> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat;
        try {
            stat = file_read(entry.path() / "stat");
        } catch (const std::exception&) {
            continue;  // ended meanwhile
        }
        // "pid (comm) S ppid ...": comm may hold anything, the last ')' ends it
        std::size_t after = stat.rfind(')');
        if (after == std::string::npos || stat.size() <= after + 4 || std::stoi(stat.substr(after + 4)) != parent)
            continue;
        pid_t pid = std::stoi(name);
        if (arg.empty() || running_with(pid, arg))
            found.push_back(pid);
    }
    return found;
}

// The targets of process pid's open descriptors by number ("socket:[4321]", "/dev/null").
std::map<int, std::string> descriptors_of(pid_t pid)
{
    std::map<int, std::string> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
        fs::path target = fs::read_symlink(entry.path(), ignored);
        if (!ignored)
            found[std::stoi(entry.path().filename().string())] = target.string();
    }
    return found;
}

// An Xvfb on a display it picks itself and tells (-displayfd), which ends
// with the test however the test ends; stopped and reaped at the end.
class xvfb {
public:
    xvfb()
    {
        int told[2];
        if (::pipe2(told, O_CLOEXEC) != 0)
            return;
        const int end = told[1];
        process_ = std::make_unique<tool_process>(
            xvfb_program, std::vector<std::string>{"-displayfd", std::to_string(end), "-nolisten", "tcp"}, "/",
            [end] {
                ::fcntl(end, F_SETFD, 0);  // the one descriptor it is given
                ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            });
        ::close(end);
        // its number and a newline once it listens; the pipe's end where it fails
        std::string said;
        const auto deadline = std::chrono::steady_clock::now() + backstop;
        while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd look{told[0], POLLIN, 0};
            if (::poll(&look, 1, 100) <= 0)
                continue;
            char block[64];
            ssize_t n = ::read(told[0], block, sizeof block);
            if (n <= 0)
                break;
            said.append(block, static_cast<std::size_t>(n));
        }
        ::close(told[0]);
        if (said.find('\n') != std::string::npos)
            display = ":" + said.substr(0, said.find('\n'));
    }
    ~xvfb()
    {
        if (!process_)
            return;
        process_->signal(SIGTERM);  // it removes its lock and socket
        const auto deadline = std::chrono::steady_clock::now() + backstop;
        while (!process_->ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(poll_step);
        // and the tool_process kills it where it has not ended, and reaps it
    }
    xvfb(const xvfb&) = delete;
    xvfb& operator=(const xvfb&) = delete;

    std::string display;  // ":N", or empty where it did not start

private:
    std::unique_ptr<tool_process> process_;
};

// A ScummVM the studio started, killed at the end where it still runs
// (the studio then reaps it): none outlives a test that fails.
class scummvm_guard {
public:
    explicit scummvm_guard(std::string arg) : arg_(std::move(arg)) {}
    ~scummvm_guard()
    {
        if (pid_ > 0 && running_with(pid_, arg_))
            ::kill(pid_, SIGKILL);
    }
    scummvm_guard(const scummvm_guard&) = delete;
    scummvm_guard& operator=(const scummvm_guard&) = delete;
    void hold(pid_t pid) { pid_ = pid; }

private:
    std::string arg_;
    pid_t pid_ = -1;
};

// The studio's output once it holds text or has said ScummVM ended (or
// after the backstop).
std::string out_until(const studio& s, const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + backstop;
    std::string out;
    while ((out = s.out()).find(text) == std::string::npos && out.find("run: ScummVM ended ") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(poll_step);
    return out;
}

// Whether the studio said ScummVM ended by a signal of its own: a crash.
bool crashed(const std::string& out)
{
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE})
        if (out.find("run: ScummVM ended by signal " + std::to_string(sig) + "\n") != std::string::npos)
            return true;
    return false;
}

// A pipe, closed at the end.
struct held_pipe {
    held_pipe()
    {
        if (::pipe2(fd, O_CLOEXEC) != 0)
            fd[0] = fd[1] = -1;
    }
    ~held_pipe()
    {
        for (int end : fd)
            if (end >= 0)
                ::close(end);
    }
    held_pipe(const held_pipe&) = delete;
    held_pipe& operator=(const held_pipe&) = delete;
    int fd[2];
};

enum class story { told, crashed };

// The studio started with env, run twice, then ended by the signal ending.
story run_and_end(const temp_dir& dir, const std::vector<std::string>& env, const std::string& game, int ending)
{
    std::vector<std::string> args = env;
    args.insert(args.end(), {SNDSTUDIO, "-g", "game", "-v"});
    // A descriptor the studio inherits open across exec, as a shell may hand
    // one down; and the studio ends with the test, and so its ScummVM.
    held_pipe handed;
    const int kept = handed.fd[1];
    studio s(
        dir, args,
        [kept] {
            ::fcntl(kept, F_SETFD, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        },
        env_program);
    const std::string path_arg = "--path=" + game;
    scummvm_guard guard(path_arg);

    httplib::Result first = s.send("POST", "/api/run", "");
    if (!first) {
        ADD_FAILURE() << "no answer: " << httplib::to_string(first.error());
        return story::told;
    }
    EXPECT_EQ(first->status, 200) << first->body;
    EXPECT_EQ(nlohmann::json::parse(first->body, nullptr, false), nlohmann::json({{"started", true}}));
    if (first->status != 200)
        return story::told;
    // Answered once ScummVM has replaced the studio's child.
    std::vector<pid_t> runs = children(s.pid(), path_arg);
    if (runs.size() == 1)
        guard.hold(runs[0]);
    std::string out = out_until(s, "scummvm: Running ");
    if (crashed(out))
        return story::crashed;
    EXPECT_EQ(runs.size(), 1u) << out;
    EXPECT_NE(out.find("run: " + std::string(scummvm::program) + " " + path_arg + " --auto-detect\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\nscummvm: Running Fanmade AGI game (Unknown v2 Game/DOS)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("run: ScummVM ended "), std::string::npos) << out;
    if (runs.size() == 1) {
        // None of the studio's sockets (its listening one, its client's),
        // nor what it inherited, is ScummVM's too.
        std::map<int, std::string> own = descriptors_of(s.pid()), its = descriptors_of(runs[0]);
        const std::string inherited = descriptors_of(::getpid())[kept];
        EXPECT_EQ(its[0], "/dev/null");
        for (const auto& [fd, target] : its) {
            EXPECT_NE(target, inherited) << "ScummVM's " << fd << " is what the studio inherited";
            if (target.rfind("socket:", 0) != 0)
                continue;
            for (const auto& [studio_fd, studio_target] : own)
                EXPECT_NE(target, studio_target) << "ScummVM's " << fd << " is the studio's " << studio_fd;
        }
    }

    httplib::Result second = s.send("POST", "/api/run", "");
    if (!second) {
        ADD_FAILURE() << "no answer: " << httplib::to_string(second.error());
        return story::told;
    }
    if (crashed(s.out()))
        return story::crashed;  // the first ended before the second came: said before the second starts
    EXPECT_EQ(second->status, 200) << second->body;
    EXPECT_EQ(nlohmann::json::parse(second->body, nullptr, false),
              nlohmann::json({{"started", false}, {"running", true}}));
    std::vector<pid_t> still = children(s.pid(), path_arg);
    if (still != runs && crashed(out_until(s, "run: ScummVM ended ")))
        return story::crashed;
    EXPECT_EQ(still, runs);

    tool_result ended = s.end(ending);
    bool gone = false;
    const auto deadline = std::chrono::steady_clock::now() + gone_backstop;
    while (!runs.empty() && !(gone = !running_with(runs[0], path_arg)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(poll_step);
    EXPECT_TRUE(gone) << "ScummVM outlived the studio";
    if (ending == SIGKILL)
        return story::told;  // nothing said: ScummVM got SIGTERM as the studio's thread ended
    if (crashed(ended.out))
        return story::crashed;
    EXPECT_EQ(ended.status, 0) << ended.out;
    // It honoured SIGTERM: the studio did not need SIGKILL.
    EXPECT_NE(ended.out.find("\nrun: ScummVM ended with status 0\n"), std::string::npos) << ended.out;
    EXPECT_NE(ended.out.find("\nPOST /api/run 200\n"), std::string::npos) << ended.out;
    // one "run: PROGRAM ..." line: the second request started nothing
    std::size_t started = ended.out.find("\nrun: /");
    EXPECT_EQ(ended.out.find("\nrun: /", started + 1), std::string::npos) << ended.out;
    return story::told;
}

TEST(SndstudioRun, RunsScummvmOnTheGameOnceAtATimeAndEndsItWithTheStudio)
{
    if (!fs::exists(xvfb_program))
        GTEST_SKIP() << "Xvfb is not installed (/usr/bin/Xvfb): apt-get install xvfb";
    if (!fs::exists(scummvm::program))
        GTEST_SKIP() << scummvm::missing;
    temp_dir dir;
    const fs::path game = fs::canonical(dir.path()) / "game";  // as the studio's working folder names it
    fs::create_directory(game);
    playable_game_write(playable_game(2, 1, random_sound(7, 4)), game);
    const auto before = contents(game);
    xvfb screen;
    ASSERT_FALSE(screen.display.empty()) << "Xvfb told no display it listens on";

    const std::string home = dir / "home";
    fs::create_directory(home);
    const std::vector<std::string> env = {
        "DISPLAY=" + screen.display,
        "WAYLAND_DISPLAY=",
        "HOME=" + home,
        "XDG_CONFIG_HOME=" + home + "/.config",
        "XDG_DATA_HOME=" + home + "/.local/share",
        "XDG_CACHE_HOME=" + home + "/.cache",
        "SDL_AUDIODRIVER=dummy",
        "SDL_VIDEODRIVER=x11",
        std::string("AGISND_SCUMMVM=") + scummvm::program,
    };
    // SIGTERM: the studio stops it; SIGKILL: it gets SIGTERM all the same.
    for (int ending : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(ending == SIGTERM ? "the studio ended by SIGTERM" : "the studio killed");
        int crashes = 0;
        while (run_and_end(dir, env, game.string(), ending) == story::crashed && ++crashes < attempts) {
        }
        EXPECT_LT(crashes, attempts) << "ScummVM crashed in " << crashes << " runs in a row";
    }
    EXPECT_EQ(contents(game), before) << "the game's folder changed";
}

// A stand-in for ScummVM, a script that says what it was given and ends
// as RUN_END says: its lines, escaped, between the studio's.
TEST(SndstudioRun, PrintsWhatScummvmPrintsEscapedAndHowItEnded)
{
    temp_dir dir;
    game_lay(dir);
    const std::string game = (fs::canonical(dir.path()) / "game").string();
    const std::string program = dir / "scummvm";
    file_write(program,
               "#!/bin/sh\n"
               "printf '%s\\n' \"$@\" \"$RUN_MARK\"\n"
               "readlink /proc/$$/fd/0\n"
               "printf 'two\\033[2J\\r\\nno end'\n"
               "[ -z \"$RUN_SAID\" ] || echo ran > \"$RUN_SAID\"\n"
               "[ \"$RUN_END\" != signal ] || kill -TERM $$\n"
               "exit 3\n");
    fs::permissions(program, fs::perms::owner_all);
    const std::string said = "run: " + program + " --path=" + game + " --auto-detect\n" + "scummvm: --path=" + game +
                             "\nscummvm: --auto-detect\nscummvm: kept\nscummvm: /dev/null\n" +
                             "scummvm: two\\x1B[2J\\x0D\nscummvm: no end\n";
    const std::vector<std::string> env = {"DISPLAY=:0", "AGISND_SCUMMVM=" + program, "RUN_MARK=kept"};
    auto post = [](studio& s) {
        httplib::Result r = s.send("POST", "/api/run", "");
        EXPECT_TRUE(r && r->status == 200 && nlohmann::json::parse(r->body) == nlohmann::json({{"started", true}}))
            << (r ? r->body : "no answer");
    };
    auto without_requests = [](std::string out) {
        for (std::size_t at; (at = out.find("POST /api/run 200\n")) != std::string::npos;)
            out.erase(at, std::string("POST /api/run 200\n").size());
        return out;
    };
    for (const char* end : {"exit", "signal"}) {
        SCOPED_TRACE(end);
        std::vector<std::string> args = env;
        args.insert(args.end(), {std::string("RUN_END=") + end, SNDSTUDIO, "-g", "game", "-v"});
        studio s(dir, args, {}, env_program);
        const std::string ended = end == std::string("exit") ? "run: ScummVM ended with status 3\n"
                                                             : "run: ScummVM ended by signal 15\n";
        const std::string address = "http://127.0.0.1:" + std::to_string(s.port) + "/?t=" + s.token + "\n";
        post(s);
        s.out_holding(ended);
        post(s);  // the first has ended: another starts
        const std::string whole = address + said + ended + said + ended;
        auto deadline = std::chrono::steady_clock::now() + backstop;
        while (without_requests(s.out()) != whole && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(poll_step);
        EXPECT_EQ(without_requests(s.end().out), whole);
    }
    // Without -v, what it prints goes nowhere.
    const std::string mark = dir / "said";
    std::vector<std::string> args = env;
    args.insert(args.end(), {"RUN_SAID=" + mark, SNDSTUDIO, "-g", "game"});
    studio quiet(dir, args, {}, env_program);
    post(quiet);
    auto deadline = std::chrono::steady_clock::now() + backstop;
    while (!fs::exists(mark) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(poll_step);
    EXPECT_EQ(file_read(mark), "ran\n");
    EXPECT_EQ(quiet.end().out, "http://127.0.0.1:" + std::to_string(quiet.port) + "/?t=" + quiet.token + "\n");
}

TEST(SndstudioRun, RefusesWithoutADisplayOrAScummvmThatStartsAndForAFile)
{
    temp_dir dir;
    game_lay(dir);
    file_write(dir / "tune.ass", "tone\na, 254, 2, 60\n");
    const std::string not_a_program = dir / "not-a-program";
    file_write(not_a_program, "no program at all\n");
    fs::permissions(not_a_program, fs::perms::owner_all);
    const auto before = contents(dir.path());
    struct refused {
        const char* what;
        std::vector<std::string> env;  // as env(1) takes it
        std::vector<std::string> args;
        int status;
        std::string error;
    };
    const refused cases[] = {
        {"no display", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"}, {"-g", "game"}, 409, no_display},
        {"displays empty", {"DISPLAY=", "WAYLAND_DISPLAY="}, {"-g", "game"}, 409, no_display},
        {"no ScummVM",
         {"DISPLAY=:0", "AGISND_SCUMMVM=" + (dir / "none/scummvm"), "PATH=/nowhere"},
         {"-g", "game"},
         409,
         "running the game needs ScummVM: apt-get install scummvm"},
        {"a ScummVM that does not run",
         {"-u", "DISPLAY", "WAYLAND_DISPLAY=wayland-0", "AGISND_SCUMMVM=" + not_a_program},
         {"-g", "game"},
         409,
         "ScummVM did not start: Exec format error"},
        {"a file", {"DISPLAY=:0"}, {"-i", "tune.ass"}, 400, "a file has no game to run: sndstudio -g FOLDER runs one"},
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.env;
        args.push_back(SNDSTUDIO);
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("-v");
        studio s(dir, args, {}, env_program);
        httplib::Result r = s.send("POST", "/api/run", "");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->body, nlohmann::json({{"error", c.error}}).dump());
        EXPECT_TRUE(children(s.pid()).empty()) << "the studio left a child";
        std::string request = "POST /api/run " + std::to_string(c.status) + "\n";
        s.out_holding(request);
        tool_result ended = s.end();
        // the request's line and nothing more: no "main(): ...", no "run: ..."
        EXPECT_EQ(ended.out, "http://127.0.0.1:" + std::to_string(s.port) + "/?t=" + s.token + "\n" + request);
    }
    EXPECT_EQ(contents(dir.path()), before);
}

}  // namespace
