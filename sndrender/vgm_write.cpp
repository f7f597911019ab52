#include "sndrender/vgm_write.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "format/vgm_format.h"
#include "lib/bytes.h"
#include "lib/error.h"
#include "lib/text.h"

namespace sndrender {
namespace {


// The register bytes one channel was written while the log was held: a
// tone's frequency takes two, the noise's mode one.
struct held_registers {
    std::array<std::uint8_t, 2> pitch{};
    int pitch_bytes = 0;
    std::optional<std::uint8_t> volume;
};

class vgm_stream {
public:
    explicit vgm_stream(std::vector<std::uint8_t>& out) : out_(out) {}

    // From now until replay, writes set the registers and log nothing: the
    // chip playing the ticks before the log's start.
    void hold() { holding_ = true; }
    bool holding() const { return holding_; }
    // The registers as they were last set, written, each channel's pitch
    // before its attenuation; writes are logged from now on.
    void replay()
    {
        holding_ = false;
        for (const held_registers& h : held_) {
            for (int i = 0; i < h.pitch_bytes; i++)
                write_register(h.pitch[static_cast<std::size_t>(i)]);
            if (h.volume)
                write_register(*h.volume);
        }
    }

    void write_register(std::uint8_t value)
    {
        out_.push_back(vgm::cmd_psg_write);
        out_.push_back(value);
    }

    // From tick now to tick then.
    void wait(const tick_grid& grid, std::int64_t now, std::int64_t then)
    {
        // The difference of two rounded positions, not a rounded length, so rounding errors do not
        // add up over the log. With 367.5 samples a tick, ticks 0, 1 and 2 fall at 0, 368 and 735,
        // giving waits of 368 and 367.
        std::int64_t samples = grid.sample_of(then) - grid.sample_of(now);
        if (samples == vgm::samples_per_tick) {
            out_.push_back(vgm::cmd_wait_tick);
            return;
        }
        // The count goes low byte first: 1470 samples are BE 05. A wait of 0 writes nothing, and
        // one above max_wait is split.
        while (samples > 0) {
            auto chunk = static_cast<std::uint32_t>(std::min<std::int64_t>(samples, vgm::max_wait));
            out_.push_back(vgm::cmd_wait);
            out_.push_back(static_cast<std::uint8_t>(chunk));
            out_.push_back(static_cast<std::uint8_t>(chunk >> 8));
            samples -= chunk;
        }
    }

    void silence(int k) { volume(k, sound::silent); }

    // attenuation latch: 1 cc 1 aaaa
    void volume(int k, int attenuation)
    {
        auto value = static_cast<std::uint8_t>(sound::attenuation_command(k) | attenuation);
        if (holding_)
            held_[static_cast<std::size_t>(k - 1)].volume = value;
        else
            write_register(value);
    }

    void pitch(const sound::note& note, int k, zero_count zero)
    {
        std::array<std::uint8_t, 2> bytes{};
        int count_of_bytes = 1;
        if (k == sound::noise_channel) {
            // noise latch: 1110 0 w ss
            bytes[0] = static_cast<std::uint8_t>(sound::frequency_command(k) | (note.white ? sound::noise_white : 0) |
                                                 (note.value & sound::noise_setting_mask));
        } else {
            unsigned count = note.value & sound::count_mask;
            if (count == 0 && zero == zero_count::as_1023)
                count = sound::count_mask;
            // latch byte 1 cc 0 llll, then data byte 00hh hhhh
            bytes = {static_cast<std::uint8_t>(sound::frequency_command(k) | (count & sound::data_mask)),
                     static_cast<std::uint8_t>((count >> sound::low_bits) & sound::high_mask)};
            count_of_bytes = 2;
        }
        if (holding_) {
            held_[static_cast<std::size_t>(k - 1)].pitch = bytes;
            held_[static_cast<std::size_t>(k - 1)].pitch_bytes = count_of_bytes;
            return;
        }
        for (int i = 0; i < count_of_bytes; i++)
            write_register(bytes[static_cast<std::size_t>(i)]);
    }

private:
    std::vector<std::uint8_t>& out_;
    bool holding_ = false;
    std::array<held_registers, sound::channel_count> held_{};
};

// Larger than any tick reached, so std::min passes over it; as the result of the minimum it means
// nothing is left to play.
constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

// Where one channel stands while the log is written.
struct channel_cursor {
    std::size_t next = 0;    // index of the next note to start
    std::int64_t start = 0;  // ticks: when it starts, or when the end mark is reached
    bool done = false;
    bool muted = false;      // its frequencies written for the noise, its attenuation left at 15
    // The sounding note, where its attenuation changes as it plays.
    int attenuation = 0;          // the note's own, 0..15
    std::int64_t began = 0;       // ticks: when it started
    std::int64_t change = never;  // ticks: its next change, before start
};

// utf8 as UTF-16LE with its 0 word.
void append_utf16(std::vector<std::uint8_t>& out, const std::string& utf8)
{
    auto put = [&out](unsigned unit) {
        out.push_back(static_cast<std::uint8_t>(unit));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    };
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned code = utf8_next(utf8, i);
        // Codes past 16 bits become a surrogate pair: U+1F3B5 gives D83C DFB5.
        if (code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
    }
    put(0);
}

void append_gd3(std::vector<std::uint8_t>& out, const std::string& track_name)
{
    std::size_t tag = out.size();
    out.resize(tag + 12);
    out[tag] = 'G', out[tag + 1] = 'd', out[tag + 2] = '3', out[tag + 3] = ' ';
    u32_write(&out[tag + 4], vgm::gd3_version);
    append_utf16(out, track_name);
    for (int s = 1; s < vgm::gd3_strings; s++)
        append_utf16(out, "");
    // Filled in last, since the length of the strings is known only now; it leaves out the 12
    // bytes before them.
    u32_write(&out[tag + 8], static_cast<std::uint32_t>(out.size() - tag - 12));
}

// Noise setting 3 (ss = 11) shifts the noise at tone 3's frequency, not at
// a fixed division of the clock.
constexpr unsigned tone3_setting = 3;

bool noise_takes_tone3(const sound::sound_object& object)
{
    const auto& notes = object[sound::noise_channel - 1].notes;
    return std::any_of(notes.begin(), notes.end(), [](const sound::note& note) {
        return (note.value & sound::noise_setting_mask) == tone3_setting;
    });
}

}  // namespace

std::int64_t tick_grid::sample_of(std::int64_t tick) const
{
    // Multiplied in two parts, as tick * samples could overflow 64 bits.
    return tick * (samples / ticks) + (tick * (samples % ticks) + ticks / 2) / ticks;
}

std::int64_t sound_ticks(const sound::sound_object& object)
{
    std::int64_t longest = 0;
    for (const auto& channel : object)
        longest = std::max(longest, sound::channel_ticks(channel));
    return longest;
}

std::vector<std::uint8_t> vgm_write(const sound::sound_object& object, const vgm_options& options)
{
    std::int64_t to = std::min(options.to.value_or(never), sound_ticks(object));
    std::int64_t from = std::clamp<std::int64_t>(options.from, 0, to);
    if (to - from > std::numeric_limits<std::uint32_t>::max() / vgm::samples_per_tick)
        fail("%s(): sound too long to render\n", "main");

    std::vector<std::uint8_t> out(vgm::header_bytes);
    vgm_stream stream(out);
    for (int k = 1; k <= sound::channel_count; k++)
        stream.silence(k);  // players power the chip up at full volume

    const player& shaping = options.shaping;
    bool shaped = shaping.kind != player_kind::as_written;
    std::array<channel_cursor, sound::channel_count> cursors{};
    for (int k = 1; k <= sound::channel_count; k++)
        cursors[k - 1].done = (options.channels & (1u << (k - 1))) == 0 || !shaping.sounds(k);
    channel_cursor& tone3 = cursors[sound::tone_channel_count - 1];
    if (tone3.done && !cursors[sound::noise_channel - 1].done && noise_takes_tone3(object)) {
        tone3.done = false;
        tone3.muted = true;
    }

    // The next change of cursor's note after tick now, if it comes before the note ends.
    auto change_plan = [&shaping](channel_cursor& cursor, int k, std::int64_t now) {
        std::optional<std::int64_t> change = shaping.change_after(k, cursor.attenuation, now - cursor.began);
        cursor.change = change && cursor.began + *change < cursor.start ? cursor.began + *change : never;
    };

    std::int64_t logged = from;  // ticks: how far the log's waits reach
    if (from > 0)
        stream.hold();
    for (;;) {
        std::int64_t at = never;
        for (const auto& cursor : cursors)
            if (!cursor.done)
                at = std::min({at, cursor.start, cursor.change});
        if (at > to)
            break;
        if (at >= from) {
            if (stream.holding())
                stream.replay();
            stream.wait(options.grid, logged - from, at - from);
            logged = at;
        }
        std::int64_t now = at;  // ticks

        for (int k = 1; k <= sound::channel_count; k++) {
            channel_cursor& cursor = cursors[k - 1];
            const auto& notes = object[k - 1].notes;
            if (cursor.done)
                continue;
            if (cursor.change == now && cursor.start != now) {
                stream.volume(k, shaping.attenuation(k, cursor.attenuation, now - cursor.began));
                change_plan(cursor, k, now);
            }
            if (cursor.start != now)
                continue;
            cursor.change = never;
            while (cursor.next < notes.size() && cursor.start == now) {
                const sound::note& note = notes[cursor.next++];
                if (shaped && note.duration == 0)
                    continue;  // an interpreter plays nothing of it
                cursor.attenuation = note.attenuation & sound::attenuation_mask;
                cursor.began = now;
                cursor.start += note.duration;
                stream.pitch(note, k, options.zero);
                if (!cursor.muted)
                    stream.volume(k, shaping.attenuation(k, cursor.attenuation, 0));
            }
            if (cursor.next == notes.size() && cursor.start == now) {
                if (!cursor.muted)
                    stream.silence(k);
                cursor.done = true;
            } else if (shaped && !cursor.muted) {
                change_plan(cursor, k, now);
            }
        }
    }
    if (stream.holding())
        stream.replay();
    stream.wait(options.grid, logged - from, to - from);
    out.push_back(vgm::cmd_end);

    std::size_t gd3 = out.size();
    append_gd3(out, options.track_name);

    std::uint8_t* header = out.data();
    header[0] = 'V', header[1] = 'g', header[2] = 'm', header[3] = ' ';
    u32_write(header + vgm::field_eof, static_cast<std::uint32_t>(out.size() - vgm::field_eof));
    u32_write(header + vgm::field_version, vgm::version_151);
    u32_write(header + vgm::field_sn76489_clock, vgm::sn76489_clock);
    u32_write(header + vgm::field_gd3, static_cast<std::uint32_t>(gd3 - vgm::field_gd3));
    u32_write(header + vgm::field_total_samples, static_cast<std::uint32_t>((to - from) * vgm::samples_per_tick));
    u32_write(header + vgm::field_rate, sound::ticks_per_second);
    u16_write(header + vgm::field_feedback, vgm::feedback_pcjr);
    header[vgm::field_shift_width] = vgm::shift_width_pcjr;
    header[vgm::field_sn_flags] = vgm::flag_zero_is_0x400;
    u32_write(header + vgm::field_data, vgm::data_relative);
    return out;
}

}  // namespace sndrender
