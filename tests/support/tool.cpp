#include "tests/support/tool.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/files.h"

tool_result tool_run(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd)
{
    temp_dir capture;
    std::string out_path = capture / "out";
    std::string err_path = capture / "err";

    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    return {file_read(out_path), file_read(err_path), WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1};
}

std::string args_label(const std::vector<std::string>& args)
{
    std::string label;
    for (const auto& arg : args)
        label += " [" + arg + "]";
    return label;
}
