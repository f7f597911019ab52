/*
 * Reads a VGM file in two passes. layout_read checks the header and turns its relative offsets
 * into positions in bytes; commands_read then walks the commands between layout.data and
 * layout.end, keeping time in samples and passing PSG writes to the callback. It relies on the
 * bounds layout_read has set, so the layout must come from the same bytes. Structural errors end
 * the run through invalid, but a tag that does not check out merely gives empty strings.
 */
#include "lib/vgm_file.h"

#include <algorithm>

#include "lib/bytes.h"
#include "lib/error.h"
#include "lib/text.h"

namespace vgm {
namespace {

[[noreturn]] void invalid(const char* what, std::size_t at)
{
    fail("%s(): invalid VGM file: %s at byte %zu\n", "main", what, at);
}

// A field of the header; 0 where the header is too short to hold it.
std::uint32_t field(std::span<const std::uint8_t> bytes, std::size_t header_end, int at)
{
    // header_end must not exceed bytes.size(), as this is the only bound tested before the read.
    return static_cast<std::size_t>(at) + 4 <= header_end ? u32_read(&bytes[static_cast<std::size_t>(at)]) : 0;
}

// The eleven strings of the tag at offset, or none when it does not check out.
std::array<std::string, gd3_strings> tags_read(std::span<const std::uint8_t> bytes, std::size_t at)
{
    std::array<std::string, gd3_strings> tags;
    if (at + gd3_header_bytes > bytes.size() || !std::equal(bytes.begin() + static_cast<long>(at),
                                                            bytes.begin() + static_cast<long>(at + 4), "Gd3 "))
        return {};
    // The stored length leaves out the tag's own header. The second test below catches a sum that
    // wrapped round.
    std::size_t end = at + gd3_header_bytes + u32_read(&bytes[at + 8]);
    if (end > bytes.size() || end < at)
        return {};
    std::size_t i = at + gd3_header_bytes;
    for (auto& tag : tags) {
        for (;;) {
            // Each string needs its zero unit before end. If one lacks it, the strings already
            // read are dropped too.
            if (i + 2 > end)
                return {};
            unsigned unit = u16_read(&bytes[i]);
            i += 2;
            if (unit == 0)
                break;
            if (unit >= 0xD800 && unit < 0xDC00 && i + 2 <= end && u16_read(&bytes[i]) >= 0xDC00 &&
                u16_read(&bytes[i]) < 0xE000) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                // Without a low half next, the unit becomes U+FFFD alone and the next unit is read
                // in its own turn.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (u16_read(&bytes[i]) - 0xDC00);
                i += 2;
            } else if (unit >= 0xD800 && unit < 0xE000) {
                unit = 0xFFFD;  // a lone surrogate
            }
            utf8_append(tag, unit);
        }
    }
    return tags;
}

}  // namespace

file_layout layout_read(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < static_cast<std::size_t>(field_data) + 4 || !std::equal(bytes.begin(), bytes.begin() + 4, "Vgm "))
        invalid("header runs past the end", 0);
    file_layout layout{};
    layout.version = u32_read(&bytes[field_version]);
    // The data's start bounds the header: fields past it are not there.
    std::size_t data = data_before_150;
    std::uint32_t data_field = layout.version >= version_150 ? u32_read(&bytes[field_data]) : 0;
    // Header offsets count from their own field: a value of 12 puts the data 12 bytes past
    // field_data. Zero, or an older version, keeps the fixed start.
    if (data_field != 0)
        data = static_cast<std::size_t>(field_data) + data_field;
    if (data > bytes.size())
        invalid("data offset points past the end", field_data);
    // Stored values 1 to 3 would start the data inside the offset field itself.
    if (data < static_cast<std::size_t>(field_data) + 4)
        invalid("data offset points into the header", field_data);
    std::size_t header_end = std::min<std::size_t>(data, header_bytes);
    // The clock's field also carries the dual and variant flags, which are masked off the rate.
    std::uint32_t clock = u32_read(&bytes[field_sn76489_clock]);
    layout.clock = clock & clock_mask;
    layout.dual = (clock & clock_dual) != 0;
    layout.variant = (clock & clock_variant) != 0;
    layout.rate = field(bytes, header_end, field_rate);
    if (layout.version >= version_110 && static_cast<std::size_t>(field_shift_width) < header_end) {
        layout.feedback = u16_read(&bytes[field_feedback]);
        layout.shift_width = bytes[field_shift_width];
    }
    layout.data = data;

    std::size_t end = bytes.size();
    // An end offset past the real end is cut to the file's size; zero means the whole file.
    if (std::uint32_t eof = u32_read(&bytes[field_eof]); eof != 0)
        end = std::min<std::size_t>(end, static_cast<std::size_t>(field_eof) + eof);
    if (std::uint32_t gd3 = u32_read(&bytes[field_gd3]); gd3 != 0) {
        std::size_t at = static_cast<std::size_t>(field_gd3) + gd3;
        if (at > bytes.size())
            invalid("GD3 offset points past the end", field_gd3);
        // A tag after the data's start also ends the commands, so its text is not read as
        // commands. One placed before the data leaves end alone.
        if (at >= data)
            end = std::min(end, at);
        layout.tags = tags_read(bytes, at);
    }
    // Keeps end from falling below data, which would make the unsigned subtractions in
    // commands_read wrap; the stream is then empty.
    layout.end = std::max(end, data);
    if (std::uint32_t loop = field(bytes, header_end, field_loop); loop != 0) {
        layout.loop = static_cast<std::size_t>(field_loop) + loop;
        // A loop exactly at the end is allowed; commands_read checks for it once more after its
        // walk.
        if (layout.loop < data || layout.loop > layout.end)
            invalid("loop offset points outside the data", field_loop);
    }
    return layout;
}

stream_summary commands_read(std::span<const std::uint8_t> bytes, const file_layout& layout,
                             const std::function<void(std::uint64_t sample, std::uint8_t value)>& write)
{
    stream_summary summary;
    std::uint64_t sample = 0;
    std::size_t at = layout.data;
    const std::size_t end = layout.end;
    // operands leaves out the command byte. at < end holds on each call, so the subtraction cannot
    // wrap.
    auto need = [&](std::size_t operands) {
        if (end - at < 1 + operands)
            invalid("command runs past the end", at);
    };
    while (at < end) {
        // The loop is noticed only where a command starts, before that command adds any time.
        if (at == layout.loop)
            summary.loop_sample = sample;
        std::uint8_t c = bytes[at];
        // at stays on the end command, and bytes after it are not read.
        if (c == cmd_end)
            break;
        if (c == cmd_psg_write) {
            need(1);
            write(sample, bytes[at + 1]);
            at += 2;
        } else if (c == cmd_wait) {
            need(2);
            sample += u16_read(&bytes[at + 1]);
            at += 3;
        } else if (c == cmd_wait_tick || c == cmd_wait_pal_tick) {
            sample += c == cmd_wait_tick ? samples_per_tick : samples_per_pal_tick;
            at += 1;
        } else if ((c & 0xF0) == cmd_short_wait) {
            // The low four bits hold the wait less one: 0 waits 1 sample, 0xF waits 16.
            sample += (c & 0x0F) + 1u;
            at += 1;
        } else if ((c & 0xF0) == cmd_dac_wait) {
            // Here the low bits are the wait itself, 0 to 15. It must be added although the write
            // is for another chip, or later PSG writes would come too early.
            sample += c & 0x0F;
            summary.other_chip_writes++;
            at += 1;
        } else if (c == cmd_second_psg_write || c == cmd_stereo) {
            need(1);
            (c == cmd_stereo ? summary.stereo_writes : summary.second_chip_writes)++;
            at += 2;
        } else if (c == cmd_data_block) {
            need(data_block_header_bytes);
            if (bytes[at + 1] != data_block_mark)
                invalid("data block without its 0x66", at);
            std::uint32_t size = u32_read(&bytes[at + 3]);
            // need() has made sure the left side is not negative; comparing what remains avoids an
            // overflow from adding a large size to at.
            if (end - at - 1 - data_block_header_bytes < size)
                invalid("data block runs past the end", at);
            summary.data_blocks++;
            // Steps over the command byte, the block's header and its contents, which are counted
            // as one block but not examined.
            at += 1 + data_block_header_bytes + size;
        } else if (int operands = other_chip_operands(c); operands > 0) {
            need(static_cast<std::size_t>(operands));
            summary.other_chip_writes++;
            at += 1 + static_cast<std::size_t>(operands);
        } else {
            char what[32];
            std::snprintf(what, sizeof what, "unknown command 0x%02X", c);
            invalid(what, at);
        }
    }
    // Catches a loop at layout.end, which the walk reaches without starting another command there.
    if (at == layout.loop)
        summary.loop_sample = sample;
    summary.end_sample = sample;
    return summary;
}

}  // namespace vgm
