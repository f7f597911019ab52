// The LZW expansion of version 3 games against the compressor of the test
// support, written apart from it: random and repetitive data of sizes that
// take the codes through 9, 10 and 11 bits and start over; and damaged
// streams refused with what is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "sndgame/lzw.h"
#include "tests/support/lzw_encode.h"

namespace {

using bytes = std::vector<std::uint8_t>;

TEST(Lzw, WhatIsCompressedExpandsToTheSameBytes)
{
    std::mt19937 random(12);
    int most_start_overs = 0, widest = 0;
    for (std::size_t size : {0u, 1u, 2u, 255u, 600u, 1500u, 5000u, 30000u, 65535u}) {
        for (int alphabet : {2, 16, 256}) {  // repetitive to random
            SCOPED_TRACE(std::to_string(size) + " bytes of " + std::to_string(alphabet) + " values");
            bytes data(size);
            for (auto& b : data)
                b = static_cast<std::uint8_t>(random() % static_cast<unsigned>(alphabet));
            int start_overs = 0, bits = 0;
            bytes stored = lzw_compress(data, &start_overs, &bits);
            std::string fault;
            EXPECT_EQ(sndgame::lzw_expand(stored, data.size(), fault), data);
            EXPECT_EQ(fault, "");
            most_start_overs = std::max(most_start_overs, start_overs);
            widest = std::max(widest, bits);
        }
    }
    EXPECT_EQ(widest, 11);  // codes of 9, 10 and 11 bits were read
    EXPECT_GT(most_start_overs, 1);
}

TEST(Lzw, DamagedStreamsAreRefused)
{
    bytes data(3000);
    std::mt19937 random(5);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random() % 7);
    bytes stored = lzw_compress(data);
    std::string fault;

    bytes cut(stored.begin(), stored.begin() + static_cast<long>(stored.size() / 2));
    sndgame::lzw_expand(cut, data.size(), fault);
    EXPECT_EQ(fault, "LZW data runs out");

    sndgame::lzw_expand(stored, data.size() + 1, fault);
    EXPECT_EQ(fault, "LZW data expands to 3000 bytes, not 3001");

    sndgame::lzw_expand(stored, data.size() - 100, fault);
    EXPECT_EQ(fault.substr(0, 27), "LZW data expands past its l");

    // 9-bit codes 256 (start over), 65, 300: entry 300 is not defined yet.
    bytes undefined = {0x00, 0x83, 0xB0, 0x04, 0x00};
    sndgame::lzw_expand(undefined, 10, fault);
    EXPECT_EQ(fault, "LZW code 300 names an entry not yet defined");

    // The first code after a start over must be a byte.
    bytes first = {0x00, 0x05, 0x02};  // 256, then 258
    sndgame::lzw_expand(first, 10, fault);
    EXPECT_EQ(fault, "LZW code 258 names an entry not yet defined");
}

}  // namespace
