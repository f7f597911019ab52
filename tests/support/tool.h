// Running a built tool as a subprocess.
#pragma once

#include <string>
#include <vector>

struct tool_result {
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
    int status;       // exit status as the shell sees it (255 for -1), or -1 if killed
};

// Runs program with args in folder cwd, standard input closed.
tool_result tool_run(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd);

// The arguments as a trace label: " [-i] [in.ass]".
std::string args_label(const std::vector<std::string>& args);
