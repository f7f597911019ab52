#include "sndimport/convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <queue>

#include "format/midi_format.h"
#include "lib/error.h"

namespace sndimport {
namespace {

constexpr int midi_channels = 16;
constexpr int pool_voices = sound::tone_channel_count;
// Ticks: no channel as long fits an object, even of notes of the longest duration.
constexpr std::int64_t max_ticks = std::int64_t{sound::max_offset / sound::note_bytes} * sound::max_duration;

// A note as the file plays it, in ticks of 1/60 s.
struct placed_note {
    std::int64_t start, end;     // ticks
    double pitch;                // keys: tone, the bend at its note on and the transposition included; noise, the key
    std::size_t order;           // of its note on in the file
    int attenuation;             // 0..14, from velocity, volume and expression
    std::int32_t next_open;      // while it sounds: the next sounding note of its key, or -1
    std::uint32_t bend_changes;  // its channel's count of bend changes at its note on
    std::uint8_t key;            // the MIDI key (noise: the drum)
    std::uint8_t channel;        // MIDI channel 0..15
    bool dropped;                // too short to keep
};

struct channel_state {
    int volume = midi::max_value;
    int expression = midi::max_value;
    int bend = midi::bend_centre;
    double bend_range = midi::default_bend_range;  // semitones
    int rpn_msb = midi::rpn_none, rpn_lsb = midi::rpn_none;
    std::uint32_t bend_changes = 0;  // a note whose count differs at its end heard its bend move
};

class change_log {
public:
    explicit change_log(conversion& out, bool verbose) : out_(out), verbose_(verbose) {}

    void record(change kind, const placed_note& n) { record(kind, n.start, n.channel, n.key); }

    void record(change kind, std::int64_t tick, int channel, int key)
    {
        int& count = out_.changes[static_cast<std::size_t>(kind)];
        if (count++ == 0) {
            char where[96];
            std::snprintf(where, sizeof where, "at tick %lld, MIDI channel %d, key %d", static_cast<long long>(tick),
                          channel + 1, key);
            out_.first[static_cast<std::size_t>(kind)] = where;
            if (verbose_)
                std::printf("%s(): %s (first %s)\n", "main", change_text(kind, 1).c_str(), where);
        }
    }

private:
    conversion& out_;
    bool verbose_;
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

using notes_by_channel = std::array<std::vector<placed_note>, midi_channels>;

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
        list.push_back({now, now, pitch, order_++, attenuation_(velocity, state), none, state.bend_changes,
                        static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(c), false});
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
        n.end = end;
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
    std::size_t order_ = 0;
    // The sounding notes of each channel and key, oldest first: indices
    // into the channel's notes, linked by next_open.
    std::array<std::int32_t, midi_channels * (midi::max_value + 1)> first_open_, last_open_;
};

// Every note of the file, by MIDI channel in the order of their note ons.
notes_by_channel notes_play(std::span<const std::uint8_t> bytes, const midi::file_layout& layout, clock& time,
                            const import_config& config, change_log& log)
{
    track_merge events(bytes, layout);
    note_pairing pairing(config, events.size(), log);
    std::int64_t now = 0;  // ticks
    for (midi::event_view e; events.next(e);) {
        if (e.status == midi::meta && e.type == midi::meta_tempo && e.data.size() >= 3)
            time.tempo(e.tick, static_cast<std::uint32_t>(e.data[0] << 16 | e.data[1] << 8 | e.data[2]));
        now = ticks_of(time.seconds(e.tick));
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


// The frequency count of each pitch a piece plays, worked out once.
class count_cache {
public:
    // The count that sounds the note's pitch (keys): round(111860 / hertz),
    // 1024 written as 0; lower tones raised by octaves, higher ones held at 1.
    unsigned operator()(const placed_note& note, change_log& log)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &note.pitch, sizeof bits);
        entry& e = entries_[bits * 0x9E3779B97F4A7C15u >> 55];  // Fibonacci hashing to 9 bits
        if (!(e.pitch == note.pitch))
            e = entry_of(note.pitch);
        if (e.raised)
            log.record(change::raised, note);
        if (e.held)
            log.record(change::held_high, note);
        return e.count;
    }

private:
    struct entry {
        double pitch = std::nan("");
        unsigned count = 0;
        bool raised = false, held = false;
    };

    static entry entry_of(double pitch)
    {
        entry e{pitch, 0, false, false};
        double hertz = midi::a4_hertz * std::pow(2.0, (pitch - midi::a4_key) / 12);
        long count = std::lround(sound::frequency_constant / hertz);
        constexpr long lowest = sound::count_mask + 1;  // 1024: the chip's count of 0
        for (e.raised = count > lowest; count > lowest;)
            count = std::lround(sound::frequency_constant / (hertz *= 2));
        if ((e.held = count < 1))
            count = 1;
        e.count = static_cast<unsigned>(count == lowest ? 0 : count);
        return e;
    }

    std::array<entry, 512> entries_{};
    static_assert(sizeof(entries_) / sizeof(entry) == 1u << 9);
};

bool monophonic(const std::vector<placed_note>& notes)
{
    std::int64_t end = 0;
    for (const placed_note& n : notes) {  // in order of start
        if (n.start < end)
            return false;
        end = n.end;
    }
    return true;
}

// One note at a time, the newest winning: a note still sounding when the
// next starts ends there (and goes when nothing of it is left).
std::vector<placed_note> newest_wins(std::vector<placed_note> notes, change kind, change_log& log)
{
    auto by_start = [](const placed_note& a, const placed_note& b) { return a.start < b.start; };
    if (!std::is_sorted(notes.begin(), notes.end(), by_start))
        std::stable_sort(notes.begin(), notes.end(), by_start);
    std::size_t kept = 0;  // notes[0, kept) are the ones kept so far
    for (const placed_note& n : notes) {
        if (kept > 0 && notes[kept - 1].end > n.start) {
            placed_note& sounding = notes[kept - 1];
            log.record(kind, sounding);
            sounding.end = n.start;
            if (sounding.end <= sounding.start)
                kept--;
        }
        notes[kept++] = n;
    }
    notes.resize(kept);
    return notes;
}

// The pool of three voices: a note takes the lowest free voice; where all
// are busy, of the four notes the one neither among the highest two nor
// the lowest goes (a sounding one is cut there), the older winning a tie.
std::array<std::vector<placed_note>, pool_voices> pool_place(std::vector<placed_note> notes, change_log& log)
{
    std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) {
        return a.start != b.start ? a.start < b.start : a.pitch > b.pitch;
    });
    std::array<std::vector<placed_note>, pool_voices> voices;
    for (const placed_note& n : notes) {
        int voice = -1;
        for (int v = 0; v < pool_voices && voice < 0; v++)
            if (voices[v].empty() || voices[v].back().end <= n.start)
                voice = v;
        if (voice >= 0) {
            voices[static_cast<std::size_t>(voice)].push_back(n);
            continue;
        }
        std::array<const placed_note*, pool_voices + 1> four = {&voices[0].back(), &voices[1].back(),
                                                                &voices[2].back(), &n};
        std::array<const placed_note*, pool_voices + 1> by_pitch = four;
        std::stable_sort(by_pitch.begin(), by_pitch.end(), [](auto a, auto b) { return a->pitch < b->pitch; });
        double victim_pitch = by_pitch[1]->pitch;
        const placed_note* victim = nullptr;  // the newest of that pitch: the older wins a tie
        for (const placed_note* candidate : four)
            if (candidate->pitch == victim_pitch &&
                (victim == nullptr || std::make_pair(candidate->start, candidate->order) >
                                          std::make_pair(victim->start, victim->order)))
                victim = candidate;
        if (victim == &n) {
            log.record(change::dropped_crowded, n);
            continue;
        }
        std::size_t v = 0;
        while (four[v] != victim)
            v++;
        auto& lane = voices[v];
        if (lane.back().start >= n.start) {
            log.record(change::dropped_crowded, lane.back());
            lane.pop_back();
        } else {
            log.record(change::cut_crowded, lane.back());
            lane.back().end = n.start;
        }
        lane.push_back(n);
    }
    return voices;
}

// A channel's notes (in order, none overlapping) with rests in the gaps,
// everything longer than 65534 ticks split.
sndunpack::object_channel channel_build(const std::vector<placed_note>& notes, bool noise, count_cache& count_of,
                                        change_log& log)
{
    sndunpack::object_channel channel{};
    auto put = [&channel](std::int64_t ticks, std::uint16_t value, int attenuation, bool white) {
        for (; ticks > 0; ticks -= sound::max_duration) {
            auto duration = static_cast<std::uint16_t>(std::min<std::int64_t>(ticks, sound::max_duration));
            channel.notes.push_back({duration, value, static_cast<std::uint8_t>(attenuation), white});
        }
    };
    std::int64_t now = 0;
    std::uint16_t value = 0;
    bool white = true;
    for (const placed_note& n : notes) {
        put(n.start - now, value, sound::silent, white);  // a rest keeps the last value
        if (noise) {
            auto found = [&n](const auto& keys) { return std::find(keys.begin(), keys.end(), n.key); };
            if (auto w = found(midi::white_noise_keys); w != midi::white_noise_keys.end()) {
                white = true, value = static_cast<std::uint16_t>(w - midi::white_noise_keys.begin());
            } else if (auto p = found(midi::periodic_noise_keys); p != midi::periodic_noise_keys.end()) {
                white = false, value = static_cast<std::uint16_t>(p - midi::periodic_noise_keys.begin());
            } else {
                // other drums by kind: bass drums, snares and claps, toms; anything else a hi-hat
                white = n.key != 48 && n.key != 50;
                value = n.key == 35 ? 2 : n.key == 37 || n.key == 40 || !white ? 1 : 0;
            }
        } else {
            value = static_cast<std::uint16_t>(count_of(n, log));
        }
        put(n.end - n.start, value, n.attenuation, white);
        now = n.end;
    }
    return channel;
}

std::string channel_list(const std::vector<int>& channels)
{
    std::string text;
    for (int c : channels) {
        if (!text.empty())
            text += ',';
        text += std::to_string(c);
    }
    return text.empty() ? "none" : text;
}

}  // namespace

std::string change_text(change kind, int count)
{
    static constexpr const char* what[change_kinds] = {
        "dropped: on a MIDI channel the map leaves out",
        "dropped: shorter than a tick",
        "dropped: more than three at once",
        "cut: more than three at once",
        "cut: a newer note in the same channel",
        "cut: a newer noise note",
        "raised by octaves: below the lowest tone",
        "held at count 1: above the highest tone",
        "kept their pitch: the bend changed while they sounded",
        "ended at the end of the file: no note off",
    };
    return std::to_string(count) + (count == 1 ? " note " : " notes ") + what[static_cast<int>(kind)];
}

conversion convert(std::span<const std::uint8_t> bytes, const midi::file_layout& layout, const import_config& config)
{
    conversion out;
    change_log log(out, config.verbose);
    clock time(layout.division, out);
    notes_by_channel by_channel = notes_play(bytes, layout, time, config, log);
    int noise = config.noise_channel - 1;  // -1 for none
    std::vector<placed_note> noise_notes;
    if (noise >= 0)
        noise_notes.swap(by_channel[static_cast<std::size_t>(noise)]);

    // Which MIDI channels feed which tone channel (1-based), or the pool.
    std::array<std::vector<int>, sound::tone_channel_count> map;
    bool pool = false;
    std::vector<int> used;
    for (int c = 0; c < midi_channels; c++)
        if (!by_channel[static_cast<std::size_t>(c)].empty())
            used.push_back(c + 1);
    if (config.mapped) {
        map = config.map;
        for (int c : used)
            if (std::none_of(map.begin(), map.end(), [c](const auto& l) { return std::count(l.begin(), l.end(), c) > 0; }))
                for (const placed_note& n : by_channel[static_cast<std::size_t>(c - 1)])
                    log.record(change::dropped_unmapped, n);
    } else {
        bool mono = std::all_of(used.begin(), used.end(), [&](int c) { return monophonic(by_channel[c - 1]); });
        if (mono && !used.empty() && used.back() <= sound::tone_channel_count) {
            for (int c : used)
                map[static_cast<std::size_t>(c - 1)] = {c};
        } else if (mono && used.size() <= sound::tone_channel_count) {
            for (std::size_t k = 0; k < used.size(); k++)
                map[k] = {used[k]};
        } else {
            pool = true;
        }
    }

    std::array<std::vector<placed_note>, sound::tone_channel_count> tones;
    if (pool) {
        std::vector<placed_note> all;
        for (int c : used)
            all.insert(all.end(), by_channel[static_cast<std::size_t>(c - 1)].begin(),
                       by_channel[static_cast<std::size_t>(c - 1)].end());
        tones = pool_place(std::move(all), log);
        out.mapping = "tone 1, 2, 3 <- a pool of three voices of MIDI " + channel_list(used);
    } else {
        for (int k = 0; k < sound::tone_channel_count; k++) {
            std::vector<placed_note> notes;
            for (int c : map[static_cast<std::size_t>(k)]) {  // each MIDI channel feeds one tone channel
                auto& from = by_channel[static_cast<std::size_t>(c - 1)];
                if (notes.empty())
                    notes = std::move(from);
                else
                    notes.insert(notes.end(), from.begin(), from.end());
            }
            auto by_order = [](const placed_note& a, const placed_note& b) { return a.order < b.order; };
            if (!std::is_sorted(notes.begin(), notes.end(), by_order))
                std::sort(notes.begin(), notes.end(), by_order);
            tones[static_cast<std::size_t>(k)] = newest_wins(std::move(notes), change::cut_same_channel, log);
            out.mapping += "tone " + std::to_string(k + 1) + " <- MIDI " + channel_list(map[static_cast<std::size_t>(k)]) + "; ";
        }
        out.mapping.resize(out.mapping.size() - 2);
    }
    out.mapping += "; noise <- MIDI " + (noise < 0 ? std::string("none") : std::to_string(noise + 1));

    count_cache counts;
    for (int k = 0; k < sound::tone_channel_count; k++)
        out.object[static_cast<std::size_t>(k)] = channel_build(tones[static_cast<std::size_t>(k)], false, counts, log);
    out.object[sound::noise_channel - 1] =
        channel_build(newest_wins(std::move(noise_notes), change::cut_noise, log), true, counts, log);
    return out;
}

}  // namespace sndimport
