/*
 * Gives every page of an Ogg stream held in memory a new serial number. ogg_serial_set first walks
 * all the pages to check them and note where they start, and only then writes, so a false return
 * leaves the bytes as they were. Each changed page needs a new checksum, which ogg_crc computes
 * from crc_table.
 */
#include "lib/ogg_pages.h"

#include <array>
#include <cstring>

#include "lib/bytes.h"

namespace {

// Page header: "OggS", version, flags, granule position (64 bits), serial
// number, page sequence number, CRC (32 bits each, little-endian), the
// number of segments, then their sizes; the data follows.
constexpr std::size_t page_serial = 14;
constexpr std::size_t page_crc = 22;
constexpr std::size_t page_segments = 26;
constexpr std::size_t page_header_bytes = 27;

// Entry i is the remainder of byte i after eight shifts, worked out at compile time; entry 1 is
// the polynomial 0x04C11DB7 itself.
constexpr std::array<std::uint32_t, 256> crc_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; i++) {
        std::uint32_t r = i << 24;
        for (int bit = 0; bit < 8; bit++)
            r = r & 0x80000000u ? r << 1 ^ 0x04C11DB7u : r << 1;
        table[i] = r;
    }
    return table;
}();

}  // namespace

std::uint32_t ogg_crc(const std::uint8_t* data, std::size_t size)
{
    // Ogg's CRC starts at 0, takes the high bit first and has no final inversion, so zlib's crc32
    // would not match it.
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; i++)
        crc = crc << 8 ^ crc_table[(crc >> 24 ^ data[i]) & 0xFF];
    return crc;
}

bool ogg_serial_set(std::vector<std::uint8_t>& bytes, std::uint32_t serial)
{
    std::vector<std::size_t> pages;
    for (std::size_t at = 0; at < bytes.size();) {
        if (bytes.size() - at < page_header_bytes || std::memcmp(&bytes[at], ogg_capture_pattern, 4) != 0)
            return false;
        std::size_t segments = bytes[at + page_segments];
        if (bytes.size() - at < page_header_bytes + segments)
            return false;
        std::size_t size = page_header_bytes + segments;
        // Two segments of 255 and 10 bytes make a page of 27 + 2 + 265 = 294 bytes.
        for (std::size_t s = 0; s < segments; s++)
            size += bytes[at + page_header_bytes + s];
        if (bytes.size() - at < size)
            return false;
        pages.push_back(at);
        at += size;
    }
    for (std::size_t n = 0; n < pages.size(); n++) {
        std::size_t at = pages[n];
        std::size_t end = n + 1 < pages.size() ? pages[n + 1] : bytes.size();
        u32_write(&bytes[at + page_serial], serial);
        // The checksum covers the whole page with its own field as zero and the new serial in
        // place, so both are written before it is computed.
        u32_write(&bytes[at + page_crc], 0);
        u32_write(&bytes[at + page_crc], ogg_crc(&bytes[at], end - at));
    }
    return true;
}
