#include "sndgame/lzw.h"

#include <array>

#include "format/game_format.h"

namespace sndgame {
namespace {

// A table entry: its string is prefix's string and then last.
struct lzw_entry {
    std::uint16_t prefix;
    std::uint8_t last;
    std::uint8_t first;    // the string's first byte
    std::uint16_t length;  // bytes
};

// Codes least significant bit first from consecutive bytes.
class bit_reader {
public:
    explicit bit_reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The next code of width bits, or false when the bytes run out.
    bool read(int width, unsigned& code)
    {
        while (held_ < width) {
            if (at_ == bytes_.size())
                return false;
            bits_ |= static_cast<std::uint32_t>(bytes_[at_++]) << held_;
            held_ += 8;
        }
        code = bits_ & ((1u << width) - 1);
        bits_ >>= width;
        held_ -= width;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    std::uint32_t bits_ = 0;
    int held_ = 0;
};

}  // namespace

std::vector<std::uint8_t> lzw_expand(std::span<const std::uint8_t> stored, std::size_t expanded, std::string& fault)
{
    std::array<lzw_entry, game::lzw_entries> table;
    for (unsigned b = 0; b < 256; b++)
        table[b] = {0, static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b), 1};
    std::vector<std::uint8_t> out;
    out.reserve(expanded);
    bit_reader in(stored);
    int width = game::lzw_min_bits;
    unsigned next = game::lzw_first_free;
    int prev = -1;  // the previous code since a start over
    fault.clear();
    while (out.size() < expanded) {
        unsigned code;
        if (!in.read(width, code)) {
            fault = "LZW data runs out";
            return out;
        }
        if (code == game::lzw_start_over) {
            width = game::lzw_min_bits;
            next = game::lzw_first_free;
            prev = -1;
            continue;
        }
        if (code == game::lzw_end)
            break;
        if (prev < 0 ? code > 255 : code > next) {
            fault = "LZW code " + std::to_string(code) + " names an entry not yet defined";
            return out;
        }
        if (prev >= 0 && next < game::lzw_entries) {
            // a code equal to the next entry stands for the previous string and its first byte
            std::uint8_t first = code == next ? table[static_cast<unsigned>(prev)].first : table[code].first;
            if (next == (1u << width) - 1 && width < game::lzw_max_bits)
                width++;
            const lzw_entry& p = table[static_cast<unsigned>(prev)];
            table[next] = {static_cast<std::uint16_t>(prev), first, p.first, static_cast<std::uint16_t>(p.length + 1)};
            next++;
        } else if (prev >= 0 && code == next) {
            fault = "LZW code " + std::to_string(code) + " names an entry not yet defined";
            return out;
        }
        const lzw_entry& e = table[code];
        if (out.size() + e.length > expanded) {
            fault = "LZW data expands past its length of " + std::to_string(expanded) + " bytes";
            return out;
        }
        // the string from its last byte back along the prefixes
        out.resize(out.size() + e.length);
        std::size_t at = out.size();
        for (unsigned c = code;; c = table[c].prefix) {
            out[--at] = table[c].last;
            if (table[c].length == 1)
                break;
        }
        prev = static_cast<int>(code);
    }
    if (out.size() != expanded)
        fault = "LZW data expands to " + std::to_string(out.size()) + " bytes, not " + std::to_string(expanded);
    return out;
}

}  // namespace sndgame
