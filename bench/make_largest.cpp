// make_largest PATH: writes the largest sound's script to PATH.
#include <cstdio>

#include "bench/largest_sound.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: make_largest PATH\n", stderr);
        return 2;
    }
    std::string script = largest_sound_script();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(script.data(), 1, script.size(), out) != script.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
