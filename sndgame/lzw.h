// The LZW expansion of version 3 games' resources.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sndgame {

// stored expanded to exactly expanded bytes: codes from 9 to 11 bits, least
// significant bit first, up to the end code or the expanded length.  A
// stream that runs out, names an entry not yet defined or gives another
// length sets fault to what is wrong and returns nothing useful.  Every
// read stays inside stored.
std::vector<std::uint8_t> lzw_expand(std::span<const std::uint8_t> stored, std::size_t expanded, std::string& fault);

}  // namespace sndgame
