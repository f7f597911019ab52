/*
 * Compresses bytes with LZW while simulating the decoder, so that each code is written at the
 * width the decoder will expect. lzw_compress finds the longest known strings, reader_state tracks
 * the width, and bit_writer packs the codes into bytes.
 */
#include "tests/support/lzw_encode.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace {

constexpr unsigned start_over = 256, end_code = 257, first_free = 258, entries = 2048;
constexpr int min_bits = 9, max_bits = 11;

class bit_writer {
public:
    void put(unsigned code, int width)
    {
        if (code >= (1u << width))
            throw std::logic_error("code wider than the reader reads it");
        // Fewer than 8 bits are held between calls. Code 256 at 9 bits puts out 0x00 and leaves a
        // single 1 bit waiting.
        bits_ |= static_cast<std::uint64_t>(code) << held_;
        held_ += width;
        while (held_ >= 8) {
            out.push_back(static_cast<std::uint8_t>(bits_));
            bits_ >>= 8;
            held_ -= 8;
        }
    }
    void finish()
    {
        // The last byte's unused high bits are zero.
        if (held_ > 0)
            out.push_back(static_cast<std::uint8_t>(bits_));
    }
    std::vector<std::uint8_t> out;

private:
    std::uint64_t bits_ = 0;
    int held_ = 0;
};

// The reader's width, followed code by code: it defines an entry for each
// code after the first since a start over, and widens just before it
// defines entry 2^n - 1.
struct reader_state {
    int width = min_bits;
    unsigned next = first_free;
    bool first = true;

    void after(unsigned code)
    {
        if (code == start_over) {
            *this = reader_state{};
            return;
        }
        if (!first && next < entries) {
            // With next at 511 the width goes from 9 to 10; at 2047 it stays 11, the maximum.
            if (next == (1u << width) - 1 && width < max_bits)
                width++;
            next++;
        }
        first = false;
    }
};

}  // namespace

std::vector<std::uint8_t> lzw_compress(const std::vector<std::uint8_t>& data, int* start_overs, int* widest)
{
    bit_writer out;
    reader_state reader;
    // Starting at -1 leaves the opening start over out of the count.
    int overs = -1, bits = 0;
    auto emit = [&](unsigned code) {
        // The code is written before the reader sees it, since a code changes the width only for
        // those after it.
        out.put(code, reader.width);
        bits = std::max(bits, reader.width);
        overs += code == start_over;
        reader.after(code);
    };
    std::unordered_map<std::uint32_t, unsigned> table;  // (code << 8 | byte) -> code
    unsigned next = first_free;
    emit(start_over);
    int w = -1;
    for (std::uint8_t c : data) {
        if (w < 0) {
            w = c;
            continue;
        }
        auto found = table.find(static_cast<std::uint32_t>(w) << 8 | c);
        if (found != table.end()) {
            w = static_cast<int>(found->second);
            continue;
        }
        emit(static_cast<unsigned>(w));
        // This table runs one entry ahead of the reader's, which can define an entry only when the
        // following code arrives. For AAA the codes are 256, 65, 258, 257.
        table[static_cast<std::uint32_t>(w) << 8 | c] = next++;
        w = c;
        // w is a plain byte here, so it stays valid in the emptied table.
        if (next == entries) {  // the table is full: start over
            emit(start_over);
            table.clear();
            next = first_free;
        }
    }
    // Empty data leaves w at -1, and the result is just the start over and the end code.
    if (w >= 0)
        emit(static_cast<unsigned>(w));
    emit(end_code);
    out.finish();
    if (start_overs != nullptr)
        *start_overs = overs;
    if (widest != nullptr)
        *widest = bits;
    return out.out;
}
