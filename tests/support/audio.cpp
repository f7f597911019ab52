/*
 * Estimates a tone's frequency from its samples, and runs an external decoder on a chosen input;
 * the two functions share no state.
 */
#include "tests/support/audio.h"

#include <algorithm>

double crossing_pitch(const std::vector<double>& samples, std::uint32_t rate, std::size_t from, std::size_t to)
{
    double mean = 0;
    for (std::size_t i = from; i < to; i++)
        mean += samples[i] / static_cast<double>(to - from);
    std::vector<std::size_t> rising;
    for (std::size_t i = from + 1; i < to; i++)
        if (samples[i - 1] < mean && samples[i] >= mean)
            rising.push_back(i);
    if (rising.size() < 3)
        return 0;
    // N crossings bound N - 1 periods: crossings at 100, 200 and 300 at 44100 Hz give 2 * 44100 /
    // 200 = 441.
    return static_cast<double>(rising.size() - 1) * rate / static_cast<double>(rising.back() - rising.front());
}

tool_result decoder_run(const std::vector<std::string>& decoder, const std::string& input, const std::string& dir)
{
    std::vector<std::string> args(decoder.begin() + 1, decoder.end());
    // Only an argument that is exactly "in" is replaced, not one containing it.
    std::replace(args.begin(), args.end(), std::string("in"), input);
    return tool_run(decoder[0], args, dir);
}
