// make_largest PATH [--vgm]: writes the largest sound's script to PATH, or
// a tracker's VGM log of as many changes.
#include <cstdio>
#include <string>

#include "bench/largest_sound.h"

int main(int argc, char** argv)
{
    bool vgm = argc == 3 && std::string(argv[2]) == "--vgm";
    if (argc != 2 && !vgm) {
        std::fputs("usage: make_largest PATH [--vgm]\n", stderr);
        return 2;
    }
    std::string script = vgm ? largest_sound_vgm() : largest_sound_script();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(script.data(), 1, script.size(), out) != script.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
