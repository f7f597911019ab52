// Measuring rendered sound in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Frequency by rising crossings of the mean over samples [from, to) at
// rate Hz; 0 where fewer than three crossings are found.
double crossing_pitch(const std::vector<double>& samples, std::uint32_t rate, std::size_t from, std::size_t to);
