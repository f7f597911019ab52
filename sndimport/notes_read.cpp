#include "sndimport/notes_read.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <queue>

#include "format/sound_midi.h"
#include "lib/error.h"

namespace sndimport {
namespace {

// Ticks: no channel as long fits an object, even of notes of the longest duration.
constexpr std::int64_t max_ticks = std::int64_t{sound::max_offset / sound::note_bytes} * sound::max_duration;
static_assert(max_ticks < std::numeric_limits<std::int32_t>::max(), "a placed note's ticks hold 32 bits");

struct channel_state {
    int volume = midi::max_value;
    int expression = midi::max_value;
    int bend = midi::bend_centre;
    double bend_range = midi::default_bend_range;  // semitones
    int rpn_msb = midi::rpn_none, rpn_lsb = midi::rpn_none;
    std::uint32_t bend_changes = 0;  // a note whose count differs at its end heard its bend move
};

// Seconds at a tick, with the tempo changes as they come in the order of
// time (from every track), or SMPTE time.
class clock {
public:
    clock(std::uint16_t division, conversion& out) : out_(out)
    {
        if (division & midi::division_smpte) {
            int frames = -static_cast<std::int8_t>(division >> 8);  // frames a second, stored negative
            double rate = frames == 29 ? 30000.0 / 1001 : frames;
            seconds_per_tick_ = 1 / (rate * (division & 0xFF));
            smpte_ = true;
            return;
        }
        division_ = division;
        tempo(0, midi::default_tempo);
        implicit_ = true;
    }

    double seconds(std::uint64_t tick) const
    {
        return base_seconds_ + static_cast<double>(tick - base_tick_) * seconds_per_tick_;
    }

    // From tick on; tick is never before the last change's.
    void tempo(std::uint64_t tick, std::uint32_t microseconds)
    {
        if (smpte_)
            return;
        base_seconds_ = seconds(tick);
        base_tick_ = tick;
        seconds_per_tick_ = microseconds / (1e6 * division_);
        char text[96];
        std::snprintf(text, sizeof text, "%u us a quarter (%.2f a minute) at tick %llu", microseconds,
                      60e6 / std::max<std::uint32_t>(microseconds, 1), static_cast<unsigned long long>(tick));
        if (implicit_ && tick == 0)
            out_.tempos.back() = text;  // the file's own tempo at the start
        else
            out_.tempos.push_back(text);
        implicit_ = false;
    }

private:
    conversion& out_;
    bool smpte_ = false;
    bool implicit_ = false;  // the tempo in force is the default, not the file's
    unsigned division_ = 0;
    std::uint64_t base_tick_ = 0;
    double base_seconds_ = 0;
    double seconds_per_tick_ = 0;
};

std::int64_t ticks_of(double seconds)
{
    double ticks = seconds * sound::ticks_per_second;
    if (ticks > static_cast<double>(max_ticks))
        fail("%s(): sound too long: a note ends past tick %lld\n", "main", static_cast<long long>(max_ticks));
    return static_cast<std::int64_t>(ticks + 0.5);  // never negative: rounds half up
}

int attenuation_of(int velocity, const channel_state& state)
{
    double level = velocity / 127.0 * state.volume / 127.0 * state.expression / 127.0;
    if (level <= 0)
        return sound::silent - 1;
    // 2 dB a step of attenuation, as the chip's volume
    return static_cast<int>(std::clamp<long>(std::lround(-10 * std::log10(level)), 0, sound::silent - 1));
}

// attenuation_of, for the few combinations a file uses, each worked out once.
class attenuation_cache {
public:
    int operator()(int velocity, const channel_state& state)
    {
        auto key = static_cast<std::uint32_t>(velocity << 14 | state.volume << 7 | state.expression);
        entry& e = entries_[key * 2654435761u >> 24];  // Fibonacci hashing to 8 bits
        if (e.key != key)
            e = {key, attenuation_of(velocity, state)};
        return e.attenuation;
    }

private:
    struct entry {
        std::uint32_t key = ~0u;  // velocity, volume, expression: 7 bits each
        int attenuation = 0;
    };
    std::array<entry, 256> entries_{};
    static_assert(sizeof(entries_) / sizeof(entry) == 1u << 8);
};

// The events of every track in the order of time (a tie: the earlier track
// first), read straight from the file's bytes.  Each track is in order
// already: they are merged through a heap of their next events, consulted
// only when the next event is another track's.
class track_merge {
public:
    track_merge(std::span<const std::uint8_t> bytes, const midi::file_layout& layout)
        : next_(layout.tracks.size())
    {
        readers_.reserve(layout.tracks.size());
        for (std::size_t t = 0; t < layout.tracks.size(); t++) {
            readers_.emplace_back(bytes, layout.tracks[t].first, layout.tracks[t].second);
            size_ += layout.tracks[t].second - layout.tracks[t].first;
            if (readers_[t].next(next_[t]))
                heads_.push({next_[t].tick, t});
        }
    }

    // The next event into e, or false after the last.
    bool next(midi::event_view& e)
    {
        if (!have_) {
            if (heads_.empty())
                return false;
            t_ = heads_.top().second;
            heads_.pop();
        }
        e = next_[t_];
        have_ = readers_[t_].next(next_[t_]);
        if (have_ && !heads_.empty() && head{next_[t_].tick, t_} > heads_.top()) {
            heads_.push({next_[t_].tick, t_});
            have_ = false;
        }
        return true;
    }

    std::size_t size() const { return size_; }  // bytes of all tracks

private:
    using head = std::pair<std::uint64_t, std::size_t>;  // tick, track
    std::vector<midi::track_reader> readers_;
    std::vector<midi::event_view> next_;  // each track's next event
    std::priority_queue<head, std::vector<head>, std::greater<head>> heads_;  // of the tracks but t_
    std::size_t t_ = 0;                   // the track whose event comes next while have_
    bool have_ = false;
    std::size_t size_ = 0;
};

// Note ons paired with their note offs, the oldest sounding note of a key
// ending first, into the notes of each channel in the order of note ons.
// A tone note that starts and ends on the same tick is marked dropped; a
// drum lasts at least a tick.
class note_pairing {
public:
    note_pairing(const import_config& config, std::size_t bytes, change_log& log)
        : noise_(config.noise_channel - 1), transpose_(config.transpose), bytes_(bytes), log_(log)
    {
        first_open_.fill(none);
        last_open_.fill(none);
    }

    void note_on(int c, int key, int velocity, std::int64_t now)
    {
        channel_state& state = states_[static_cast<std::size_t>(c)];
        auto& list = notes_[static_cast<std::size_t>(c)];
        if (list.capacity() == 0)
            list.reserve(bytes_ / 32);  // a note takes 8 bytes or more; a channel has a share of them
        double bend = (state.bend - midi::bend_centre) / static_cast<double>(midi::bend_centre) * state.bend_range;
        double pitch = c == noise_ ? key : key + bend + transpose_;
        auto index = static_cast<std::int32_t>(list.size());
        auto tick = static_cast<std::int32_t>(now);  // below max_ticks, which ticks_of holds to
        list.push_back({tick, tick, pitch, order_++, none, state.bend_changes,
                        static_cast<std::uint8_t>(attenuation_(velocity, state)), static_cast<std::uint8_t>(key),
                        static_cast<std::uint8_t>(c), false});
        std::size_t k = open_key(c, key);
        if (last_open_[k] != none)
            list[static_cast<std::size_t>(last_open_[k])].next_open = index;
        else
            first_open_[k] = index;
        last_open_[k] = index;
    }

    void note_off(int c, int key, std::int64_t now)
    {
        std::size_t k = open_key(c, key);
        std::int32_t oldest = first_open_[k];
        if (oldest == none)
            return;
        placed_note& n = notes_[static_cast<std::size_t>(c)][static_cast<std::size_t>(oldest)];
        first_open_[k] = n.next_open;
        if (first_open_[k] == none)
            last_open_[k] = none;
        finish(n, now);
    }

    channel_state& state(int c) { return states_[static_cast<std::size_t>(c)]; }

    // Ends what still sounds at end (counted), and hands over the notes.
    notes_by_channel notes(std::int64_t end)
    {
        for (int c = 0; c < midi_channels; c++) {
            for (int key = 0; key <= midi::max_value; key++)
                for (std::int32_t i = first_open_[open_key(c, key)]; i != none;) {
                    placed_note& n = notes_[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
                    log_.record(change::unended, n);
                    i = n.next_open;
                    finish(n, end);
                }
            std::erase_if(notes_[static_cast<std::size_t>(c)], [](const placed_note& n) { return n.dropped; });
        }
        return std::move(notes_);
    }

private:
    static constexpr std::int32_t none = -1;
    static std::size_t open_key(int c, int key) { return static_cast<std::size_t>(c * (midi::max_value + 1) + key); }

    void finish(placed_note& n, std::int64_t end)
    {
        n.end = static_cast<std::int32_t>(end);
        if (n.channel == noise_)
            n.end = std::max(n.end, n.start + 1);
        else if (n.end == n.start)
            n.dropped = true, log_.record(change::dropped_short, n);
        if (n.bend_changes != states_[n.channel].bend_changes)
            log_.record(change::bend_not_followed, n);
    }

    int noise_;
    int transpose_;
    std::size_t bytes_;
    change_log& log_;
    notes_by_channel notes_;
    std::array<channel_state, midi_channels> states_{};
    attenuation_cache attenuation_;
    std::uint32_t order_ = 0;
    // The sounding notes of each channel and key, oldest first: indices
    // into the channel's notes, linked by next_open.
    std::array<std::int32_t, midi_channels * (midi::max_value + 1)> first_open_, last_open_;
};

}  // namespace

notes_by_channel notes_read(std::span<const std::uint8_t> bytes, const midi::file_layout& layout,
                            const import_config& config, conversion& out, change_log& log)
{
    clock time(layout.division, out);
    track_merge events(bytes, layout);
    note_pairing pairing(config, events.size(), log);
    std::int64_t now = 0;       // ticks
    std::uint64_t now_midi = 0;  // MIDI ticks: now's (a tempo change at a tick leaves its time as it was)
    for (midi::event_view e; events.next(e);) {
        if (e.status == midi::meta && e.type == midi::meta_tempo && e.data.size() >= 3)
            time.tempo(e.tick, static_cast<std::uint32_t>(e.data[0] << 16 | e.data[1] << 8 | e.data[2]));
        if (e.tick != now_midi)
            now = ticks_of(time.seconds(now_midi = e.tick));
        if (e.status >= midi::sysex)
            continue;
        int c = e.status & midi::channel_mask;
        std::uint8_t message = e.status & midi::message_mask;
        if (message == midi::note_on && e.data[1] > 0) {
            pairing.note_on(c, e.data[0], e.data[1], now);
        } else if (message == midi::note_on || message == midi::note_off) {
            pairing.note_off(c, e.data[0], now);
        } else if (message == midi::pitch_bend) {
            channel_state& state = pairing.state(c);
            int bend = e.data[0] | e.data[1] << 7;  // 7 low bits, then 7 high bits
            state.bend_changes += bend != state.bend;
            state.bend = bend;
        } else if (message == midi::controller) {
            channel_state& state = pairing.state(c);
            switch (e.data[0]) {
            case midi::cc_volume: state.volume = e.data[1]; break;
            case midi::cc_expression: state.expression = e.data[1]; break;
            case midi::cc_rpn: state.rpn_msb = e.data[1]; break;
            case midi::cc_rpn_fine: state.rpn_lsb = e.data[1]; break;
            case midi::cc_data_entry:
                if (state.rpn_msb == 0 && state.rpn_lsb == midi::rpn_bend_range)
                    state.bend_range = e.data[1] + std::fmod(state.bend_range, 1.0);
                break;
            case midi::cc_data_entry_fine:
                if (state.rpn_msb == 0 && state.rpn_lsb == midi::rpn_bend_range)
                    state.bend_range = std::floor(state.bend_range) + e.data[1] / 100.0;
                break;
            default: break;
            }
        }
    }
    return pairing.notes(now);
}



}  // namespace sndimport
