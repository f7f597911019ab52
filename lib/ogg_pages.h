// Ogg pages (RFC 3533), rewritten in place.
#pragma once

#include <cstdint>
#include <vector>

// Every page begins with these 4 bytes.
inline constexpr char ogg_capture_pattern[] = "OggS";

// Gives every page of the Ogg stream in bytes the serial number serial,
// with each page's checksum made again.  False, with bytes as they were,
// when they are not whole Ogg pages from first to last.
bool ogg_serial_set(std::vector<std::uint8_t>& bytes, std::uint32_t serial);

// The CRC of an Ogg page: polynomial 0x04C11DB7, not reflected, starting
// at 0, with nothing added at the end.
std::uint32_t ogg_crc(const std::uint8_t* data, std::size_t size);
