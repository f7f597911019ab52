// Running a built tool as a subprocess.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

struct tool_result {
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
    int status;       // exit status as the shell sees it (255 for -1), or -1 if killed
    int signal = 0;   // the signal that ended it, 0 when it exited
};

// A tool started in the background with standard input closed and its
// output captured, to be waited for once.
class tool_process {
public:
    // in_child runs in the child before the program starts (a resource
    // limit, say); env ("NAME=value" each) is set in its environment over
    // what it inherits.
    tool_process(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                 const std::function<void()>& in_child = {}, const std::vector<std::string>& env = {});
    ~tool_process();
    tool_process(const tool_process&) = delete;
    tool_process& operator=(const tool_process&) = delete;

    pid_t pid() const { return pid_; }
    // What it has written to standard output so far.
    std::string out_so_far() const;
    // Whether it has ended, without waiting; once it has, wait() answers
    // at once.
    bool ended();
    void signal(int sig);
    tool_result wait();

private:
    tool_result result_of(int wstatus) const;

    pid_t pid_ = -1;
    bool reaped_ = false;
    int wstatus_ = 0;
    std::string capture_;  // a folder holding the captured out and err
};

// Runs program with args in folder cwd, standard input closed, and waits.
tool_result tool_run(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd);

// The arguments as a trace label: " [-i] [in.ass]".
std::string args_label(const std::vector<std::string>& args);

// Opens the page probe (a file in folder) in headless chromium, with the
// virtual time given to load and play, and returns the text of its
// <pre id="result">, or the run's output where it has none.
std::string probe_result(const std::string& chromium, const std::string& folder, const std::string& probe,
                         int virtual_ms);
