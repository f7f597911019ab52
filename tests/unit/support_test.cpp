// The tokenizer, the file loader and the 16-bit helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lib/bytes.h"
#include "lib/common.h"
#include "tests/support/files.h"

namespace {

// The tokenizer ends each token inside the buffer it is given, so it works on a copy of the text.
// The first call passes the buffer and later ones pass null and continue from save. Each token is
// copied into the result before the buffer goes away.
std::vector<std::string> tokens(std::string text, const char* delimiters = ",")
{
    std::vector<std::string> result;
    char* save = nullptr;
    for (char* t = token_next(text.data(), delimiters, &save); t != nullptr; t = token_next(nullptr, delimiters, &save))
        result.push_back(t);
    return result;
}

TEST(TokenNext, SplitsAtCommas)
{
    struct token_case {
        std::string text;
        std::vector<std::string> tokens;
    };
    // Delimiters in a row count as one and those at the end add nothing, but a leading one gives
    // an empty first token: ",1" yields "" and "1". An empty text also yields one empty token.
    // Blanks and line ends stay in the tokens.
    const std::vector<token_case> cases = {
        {"", {""}},
        {"a", {"a"}},
        {"a, 1, 2, 3\n", {"a", " 1", " 2", " 3\n"}},
        {"1,,,2", {"1", "2"}},
        {",1", {"", "1"}},
        {"1,2,", {"1", "2"}},
        {"1,2,,,", {"1", "2"}},
        {",,,", {""}},
        {" , x", {" ", " x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.text + "]");
        EXPECT_EQ(tokens(c.text), c.tokens);
    }
    EXPECT_EQ(tokens("a;b,c", ";,"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(TokenNext, PositionVariable)
{
    char* save = nullptr;
    EXPECT_EQ(token_next(nullptr, ",", &save), nullptr);

    char empty[] = "";
    save = empty + 1;  // anything: a new string resets it
    EXPECT_EQ(token_next(empty, ",", &save), empty);
    // After the last token the position is null, which makes the next call with a null string
    // return null and ends the loop in tokens().
    EXPECT_EQ(save, nullptr);

    char text[] = "1,2";
    EXPECT_EQ(token_next(text, ",", &save), text);
    // The position is the character after the comma, here the "2".
    EXPECT_EQ(save, text + 2);
}

TEST(TokenNextDeathTest, ContractAssertions)
{
    char text[] = "1,2";
    char* save = nullptr;
    EXPECT_DEATH(token_next(text, ",", nullptr), "save_ptr != 0");
    EXPECT_DEATH(token_next(text, nullptr, &save), "delimiters != 0");
}

TEST(DecimalRead, ReadsEveryNumberAsStrtodDoes)
{
    const std::vector<std::string> cases = {
        "0", "-0", "+7", "  42\n", "\t\v\f\r 3", "254.5", "-2.5", "0.49", ".5", "-.5", "5.", ".", "-", "",
        "440.00", "261.63", "123456789012345", "1234567890123456", "0.000000000000001", "9999999999.99999",
        "1e3", "1.5E-2", "2.e1", "0x1A", "0X1p4", "-0x10", "00x1", "inf", "-Infinity", "nan", "NAN(123)",
        "12abc", "1,2", " , 3", "3\r\n", "65535", "2147483648", "0.1", "0.3", "1.0000000000000002",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE("[" + text + "]");
        double expected = std::strtod(text.c_str(), nullptr);
        double got = decimal_read(text.c_str());
        // A NaN has no single bit pattern, so it is only checked for being one.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(got));
        } else {
            // Comparing bits tells -0 from 0, which == would treat as equal, and allows no
            // rounding difference.
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << got << " != " << expected;
        }
    }
}

TEST(DecimalRead, AgreesWithStrtodOnRandomDecimals)
{
    std::mt19937 random(7);
    // About one character in eleven is not a digit, so long digit runs are common. The only letter
    // is "e", so neither hexadecimal nor NaN can turn up and the bits can be compared directly.
    const std::string alphabet = "0123456789999.-+ e\n,";
    for (int i = 0; i < 200000; i++) {
        std::string text;
        int length = static_cast<int>(random() % 20);
        for (int j = 0; j < length; j++)
            text += random() % 4 == 0 ? alphabet[random() % alphabet.size()] : static_cast<char>('0' + random() % 10);
        double expected = std::strtod(text.c_str(), nullptr);
        double got = decimal_read(text.c_str());
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "[" << text << "]";
    }
}

TEST(FileLoad, LoadsWholeFilesAndRefusesWhatItCannotRead)
{
    temp_dir dir;
    file_write(dir / "empty", "");
    // The length is given because the second byte is zero; without it the string would end after
    // one byte.
    file_write(dir / "object", std::string("\x08\x00\xff", 3));

    auto empty = file_load((dir / "empty").c_str());
    // An empty file is a success with no bytes, unlike the missing file below, which gives no
    // value.
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    auto object = file_load((dir / "object").c_str());
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(*object, (std::vector<std::uint8_t>{0x08, 0x00, 0xFF}));

    EXPECT_FALSE(file_load((dir / "missing").c_str()).has_value());
    // A directory exists and has a path, but its contents cannot be read as a file, so it is
    // refused as well.
    EXPECT_FALSE(file_load(dir.path().c_str()).has_value());
}

TEST(Bytes, SixteenBitHelpers)
{
    const std::uint8_t eight[] = {0x08, 0x00};
    // The same two bytes read as 0x0008 = 8 with the low byte first and as 0x0800 = 2048 with the
    // high byte first.
    EXPECT_EQ(u16_read(eight), 8);
    EXPECT_EQ(u16_read_be(eight), 2048);

    std::uint8_t out[2];
    u16_write(out, 65535);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xFF);
    u16_write(out, 0x12345);  // low 16 bits only
    EXPECT_EQ(u16_read(out), 0x2345);
    u16_write_be(out, 0x1234);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(u16_read_be(out), 0x1234);
}

}  // namespace
