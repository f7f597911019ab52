// 16-bit values in a byte buffer.
#pragma once

#include <cstdint>

// Each takes a pointer to 2 bytes.  The plain pair is little-endian (first
// byte low), the _be pair big-endian; the writers store the low 16 bits.

constexpr std::uint16_t u16_read(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

constexpr std::uint16_t u16_read_be(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

constexpr void u16_write(std::uint8_t* p, unsigned value)
{
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr void u16_write_be(std::uint8_t* p, unsigned value)
{
    p[0] = static_cast<std::uint8_t>(value >> 8);
    p[1] = static_cast<std::uint8_t>(value);
}

// 32-bit little-endian, for container formats (VGM, RIFF) around the sound.
constexpr std::uint32_t u32_read(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(u16_read(p)) | static_cast<std::uint32_t>(u16_read(p + 2)) << 16;
}

constexpr void u32_write(std::uint8_t* p, std::uint32_t value)
{
    u16_write(p, value & 0xFFFF);
    u16_write(p + 2, value >> 16);
}
