// The LZW compression of version 3 games, for building games in tests:
// the inverse of the tools' expansion, written apart from it.
#pragma once

#include <cstdint>
#include <vector>

// data as version 3 LZW: a start over first, codes from 9 to 11 bits least
// significant bit first (each written at the width the reader will then
// use), a start over whenever the table is full, the end code last.
// start_overs and widest, where given, count the start overs written after
// the first and the widest code's bits.
std::vector<std::uint8_t> lzw_compress(const std::vector<std::uint8_t>& data, int* start_overs = nullptr,
                                       int* widest = nullptr);
