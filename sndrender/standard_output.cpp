/*
 * Decides from a name whether the WAV goes to standard output, then splits the two streams: the
 * WAV gets its own copy of the descriptor, and descriptor 1 is turned over to standard error.
 */
#include "sndrender/standard_output.h"

#include <cstdio>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include "lib/error.h"
#include "sndrender/outputs.h"

namespace sndrender {

bool dash_output(const char* name) { return name[0] == '-' && (name[1] == '\0' || name[1] == '.'); }

void dash_output_check(const char* name)
{
    if (name[1] != '\0' && output_kind_of(name) != output_kind::wav)
        fail("%s(): only a WAV goes to standard output\n", "param_check");
}

bool dash_output_given(int argc, const char* const* argv)
{
    for (int i = 1; i + 1 < argc; i++)
        if ((strcasecmp(argv[i], "-o") == 0 || strcasecmp(argv[i], "-output") == 0) && dash_output(argv[i + 1]))
            return true;
    return false;
}

int stdout_take()
{
    if (::isatty(STDOUT_FILENO) == 1)
        fail("%s(): standard output is a terminal: name a file or pipe to a player\n", "main");
    // Text still buffered would otherwise come out on standard error once descriptor 1 changes.
    std::fflush(stdout);
    // Copied before dup2 closes the original; 3 keeps the copy off descriptors 0 to 2.
    int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        fail("%s(): unable to open output\n", "main");
    return fd;
}

}  // namespace sndrender
