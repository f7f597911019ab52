#include "sndimport/vgm_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "format/vgm_format.h"
#include "lib/bytes.h"
#include "lib/error.h"
#include "lib/text.h"
#include "lib/vgm_file.h"
#include "sndimport/convert.h"
#include "sound/object_write.h"
#include "sound/pitch.h"

namespace sndimport {
namespace {

constexpr double clock_tolerance = 0.001;  // of the clock: closer than this plays the counts as they are
constexpr unsigned count_of_zero = sound::count_mask + 1;  // the chip sounds a count of 0 as 1024

// Ticks of 1/60 s: round(sample x 60 / 44100), halves up.
std::int64_t tick_of(std::uint64_t sample)
{
    constexpr std::uint64_t twice_per_tick = 2 * vgm::samples_per_tick;
    return static_cast<std::int64_t>((2 * sample + vgm::samples_per_tick) / twice_per_tick);
}

// A channel's registers: a tone's count or the noise's register
// (0 w ss), and its attenuation.
struct registers {
    std::uint16_t value = 0;
    std::uint8_t attenuation = sound::silent;
};

// What the channel sounds like: every silence alike.
std::uint32_t sound_of(const registers& r)
{
    return r.attenuation == sound::silent ? 0xFFFFFFFFu : std::uint32_t{r.value} << 4 | r.attenuation;
}

struct run {
    std::int64_t start, end;  // ticks
    registers state;          // as it began
};

// One channel's notes as the writes come, tick by tick.
class lane {
public:
    // Before a write in tick t: a tick before it with changes is over.
    void tick_reach(std::int64_t t)
    {
        if (open_ >= 0 && open_ < t)
            tick_close();
    }
    // After a write in tick t; before is how the channel sounded just before it.
    void changed(std::int64_t t, std::uint32_t before)
    {
        if (sound_of(now) != before)
            open_ = t;
    }
    // Every note up to tick end, the last one included.
    std::vector<run> finish(std::int64_t end)
    {
        tick_reach(end + 1);
        if (end > since_)
            runs_.push_back({since_, end, sounding_});
        return std::move(runs_);
    }
    std::uint64_t undone() const { return undone_; }

    registers now;  // as the writes leave them

private:
    void tick_close()
    {
        if (sound_of(now) != sound_of(sounding_)) {
            if (open_ > since_)
                runs_.push_back({since_, open_, sounding_});
            since_ = open_;
            sounding_ = now;
        } else {
            undone_++;  // changed and back within the tick
        }
        open_ = -1;
    }

    registers sounding_;    // the note being played, as it began
    std::int64_t since_ = 0;
    std::int64_t open_ = -1;  // a tick with changes not yet known to last, or -1
    std::vector<run> runs_;
    std::uint64_t undone_ = 0;
};

// The SN76489's registers as it reads the bytes written to it.
class chip {
public:
    void write(std::uint8_t byte, std::int64_t tick)
    {
        if (byte & 0x80) {  // latch byte: 1 cc t dddd
            channel_ = (byte >> 5) & 0x03;
            volume_ = (byte & 0x10) != 0;
        }
        lane& l = lanes[static_cast<std::size_t>(channel_)];
        l.tick_reach(tick);
        std::uint32_t before = sound_of(l.now);
        unsigned low = byte & sound::data_mask;
        bool noise = channel_ == sound::noise_channel - 1;
        if (volume_) {
            l.now.attenuation = static_cast<std::uint8_t>(low);
        } else if (noise) {
            l.now.value = static_cast<std::uint16_t>(low & (sound::noise_white | sound::noise_setting_mask));
        } else if (byte & 0x80) {
            l.now.value = static_cast<std::uint16_t>((l.now.value & ~sound::data_mask) | low);
        } else {  // data byte: 0 x dddddd, the count's high 6 bits
            l.now.value = static_cast<std::uint16_t>((l.now.value & sound::data_mask) |
                                                     (byte & sound::high_mask) << sound::low_bits);
        }
        l.changed(tick, before);
    }

    std::array<lane, sound::channel_count> lanes;

private:
    int channel_ = 0;  // latched: 0..3
    bool volume_ = false;
};

std::string version_text(std::uint32_t bcd)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X.%02X", bcd >> 8, bcd & 0xFF);
    return text;
}

std::string chip_text(const vgm::file_layout& layout)
{
    std::string text = "VGM " + version_text(layout.version) + ", " + (layout.variant ? "T6W28" : "SN76489") +
                       " at " + std::to_string(layout.clock) + " Hz";
    if (layout.feedback && layout.shift_width) {
        char noise[64];
        std::snprintf(noise, sizeof noise, ", noise feedback 0x%04X in a %u-bit register", unsigned{*layout.feedback},
                      unsigned{*layout.shift_width});
        text += noise;
    } else {
        text += ", noise kind not given";
    }
    if (layout.dual)
        text += ", and a second chip";
    return text;
}

// The counts as the sound plays them: scaled by factor (1 where no
// scaling is asked for), held to 1..1023.
class count_map {
public:
    explicit count_map(double factor) : factor_(factor) {}
    unsigned operator()(unsigned count, bool heard)
    {
        if (factor_ == 1.0)
            return count;
        long scaled = std::lround((count == 0 ? count_of_zero : count) * factor_);
        long held = std::clamp<long>(scaled, 1, sound::count_mask);
        held_ += heard && held != scaled;
        return static_cast<unsigned>(held);
    }
    std::uint64_t held() const { return held_; }

private:
    double factor_;
    std::uint64_t held_ = 0;
};

}  // namespace

vgm_conversion vgm_convert(std::span<const std::uint8_t> bytes, const import_config& config)
{
    vgm::file_layout layout = vgm::layout_read(bytes);
    if (layout.clock == 0)
        fail("%s(): this VGM file has no SN76489 part\n", "main");
    vgm_conversion out;
    out.about.push_back(chip_text(layout));
    const char* tag_names[] = {"title", "game", "author"};
    const int tag_fields[] = {vgm::gd3_title, vgm::gd3_game, vgm::gd3_author};
    for (int i = 0; i < 3; i++)
        if (const std::string& tag = layout.tags[static_cast<std::size_t>(tag_fields[i])]; !tag.empty())
            out.about.push_back(std::string(tag_names[i]) + ": " + tag);

    chip psg;
    vgm::stream_summary summary =
        vgm::commands_read(bytes, layout, [&psg](std::uint64_t sample, std::uint8_t value) {
            psg.write(value, tick_of(sample));
        });
    std::int64_t end = tick_of(summary.end_sample);
    if (end > max_sound_ticks)
        fail("%s(): sound too long: a note ends past tick %lld\n", "main", static_cast<long long>(max_sound_ticks));
    if (summary.loop_sample)
        out.about.push_back("the file loops back to tick " + std::to_string(tick_of(*summary.loop_sample)));

    std::array<std::vector<run>, sound::channel_count> runs;
    std::uint64_t undone = 0;
    std::size_t longest = 0;  // the channel that sounds last
    for (std::size_t c = 0; c < runs.size(); c++) {
        runs[c] = psg.lanes[c].finish(end);
        undone += psg.lanes[c].undone();
        while (!runs[c].empty() && runs[c].back().state.attenuation == sound::silent)
            runs[c].pop_back();  // a channel is silent past its end mark
        if (!runs[c].empty() && (runs[longest].empty() || runs[c].back().end > runs[longest].back().end))
            longest = c;
    }
    // The sound lasts as long as the file: a rest to its end where every channel falls silent before.
    std::int64_t last = runs[longest].empty() ? 0 : runs[longest].back().end;
    if (last < end)
        runs[longest].push_back({last, end, registers{}});

    double factor = sound::ratio_of_semitones(-config.transpose);
    bool other_clock = std::abs(static_cast<double>(layout.clock) - vgm::sn76489_clock) >
                       clock_tolerance * vgm::sn76489_clock;
    if (other_clock)
        factor *= static_cast<double>(vgm::sn76489_clock) / layout.clock;
    count_map counts(config.transpose == 0 && !other_clock ? 1.0 : factor);
    bool noise_fixed_rates = false;  // the noise heard at a rate of its own clock

    std::size_t changes = 0;  // the notes at most, splits aside
    for (const auto& channel_runs : runs)
        changes += channel_runs.size();
    sound::object_writer object(changes);
    for (int k = 1; k <= sound::channel_count; k++) {
        bool noise = k == sound::noise_channel;
        // the notes as the sound plays them, alike ones in a row joined
        std::vector<std::pair<std::int64_t, sound::note>> notes;  // start, note
        for (const run& r : runs[static_cast<std::size_t>(k - 1)]) {
            bool heard = r.state.attenuation < sound::silent;
            sound::note note{0, r.state.value, r.state.attenuation, false};
            if (noise) {
                note.white = (r.state.value & sound::noise_white) != 0;
                note.value = r.state.value & sound::noise_setting_mask;
                noise_fixed_rates |= heard && note.value != sound::noise_setting_mask;
            } else {
                note.value = static_cast<std::uint16_t>(counts(r.state.value, heard));
            }
            if (!notes.empty()) {
                const sound::note& before = notes.back().second;
                bool alike = before.attenuation == note.attenuation &&
                             (!heard || (before.white == note.white && before.value == note.value));
                if (alike)
                    continue;
            }
            notes.push_back({r.start, note});
        }
        std::int64_t channel_end = runs[static_cast<std::size_t>(k - 1)].empty()
                                       ? 0 : runs[static_cast<std::size_t>(k - 1)].back().end;
        object.channel_begin();
        for (std::size_t i = 0; i < notes.size(); i++) {
            const sound::note& note = notes[i].second;
            std::int64_t ticks = (i + 1 < notes.size() ? notes[i + 1].first : channel_end) - notes[i].first;
            std::int64_t parts = object.put_split(note, ticks);
            out.notes[static_cast<std::size_t>(k - 1)] += note.attenuation < sound::silent ? parts : 0;
        }
    }
    out.object = sound::object_checked(object.finish());

    auto notice = [&out](std::uint64_t n, const char* one, const char* more) {
        if (n > 0)
            out.notices.push_back(count_text(n) + " " + (n == 1 ? one : more));
    };
    notice(summary.other_chip_writes, "write to other chips ignored", "writes to other chips ignored");
    notice(summary.second_chip_writes, "write to the second SN76489 ignored", "writes to the second SN76489 ignored");
    notice(summary.stereo_writes, "stereo write ignored", "stereo writes ignored");
    notice(summary.data_blocks, "data block skipped", "data blocks skipped");
    notice(undone, "change undone within a tick never sounds", "changes undone within a tick never sound");
    if (other_clock) {
        char text[160];
        std::snprintf(text, sizeof text, "the chip runs at %u Hz, not %u: its tone counts scaled by %u / %u", layout.clock,
                      vgm::sn76489_clock, vgm::sn76489_clock, layout.clock);
        out.notices.push_back(text);
        if (noise_fixed_rates)
            out.notices.push_back("the noise's rates 0 to 2 follow the chip's clock and cannot be scaled: they "
                                  "play at this chip's pitches");
    }
    notice(counts.held(), "note held to a count of 1 to 1023: scaled past the chip's range",
           "notes held to counts of 1 to 1023: scaled past the chip's range");
    return out;
}

}  // namespace sndimport
