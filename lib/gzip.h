// gzip data (RFC 1952), expanded with zlib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The bytes that gzip data expands to, members one after another.  Sets
// fault (and returns what was expanded so far) when the data is damaged
// or cut short: "damaged gzip data at byte N" (zlib's words after it),
// "gzip data ends early at byte N", or "expands past LIMIT" when it
// would be longer than limit bytes.
std::vector<std::uint8_t> gzip_expand(std::span<const std::uint8_t> data, std::size_t limit, std::string& fault);
