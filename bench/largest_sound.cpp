#include "bench/largest_sound.h"

#include <cstdio>
#include <random>

std::string largest_sound_script(unsigned seed)
{
    std::mt19937 random(seed);
    auto between = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::string script = "# the largest sound: 13,000 notes in four channels\n";
    char line[64];
    for (int channel = 1; channel <= 4; channel++) {
        bool noise = channel == 4;
        script += noise ? "noise\n" : "tone\n";
        char type = 0;
        for (int i = 0; i < largest_notes_per_channel; i++) {
            if (i % 64 == 0)
                script += "# bar\n";
            bool typed = i == 0 || between(0, 9) == 0;
            if (typed)
                type = noise ? (between(0, 1) ? 'w' : 'p') : (between(0, 1) ? 'f' : 'a');
            int attenuation = between(0, 15), duration = between(1, 30);
            if (type == 'f')
                std::snprintf(line, sizeof line, "%.2f, %d, %d\n", 110.0 + between(0, 400000) / 100.0, attenuation, duration);
            else
                std::snprintf(line, sizeof line, "%d, %d, %d\n", between(0, noise ? 3 : 1023), attenuation, duration);
            if (typed)
                script += std::string(1, type) + ", ";
            script += line;
        }
    }
    return script;
}
