// Measuring rendered sound in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/tool.h"

// Frequency by rising crossings of the mean over samples [from, to) at
// rate Hz; 0 where fewer than three crossings are found.
double crossing_pitch(const std::vector<double>& samples, std::uint32_t rate, std::size_t from, std::size_t to);

// Runs one of Debian's decoders in folder dir: decoder is its command line,
// "in" standing for input, written to make dir's out.wav.
tool_result decoder_run(const std::vector<std::string>& decoder, const std::string& input, const std::string& dir);
