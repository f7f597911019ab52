#include "sndimport/notes_read.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "format/sound_midi.h"
#include "lib/error.h"

namespace sndimport {
namespace {

constexpr std::int64_t max_ticks = max_sound_ticks;
static_assert(max_ticks < std::numeric_limits<std::int32_t>::max(), "a placed note's ticks hold 32 bits");

int attenuation_of(int velocity, int volume, int expression)
{
    double level = velocity / 127.0 * volume / 127.0 * expression / 127.0;
    if (level <= 0)
        return sound::silent - 1;
    // 2 dB a step of attenuation, as the chip's volume
    return static_cast<int>(std::clamp<long>(std::lround(-10 * std::log10(level)), 0, sound::silent - 1));
}

// What a MIDI channel's controllers and bend make of its next note.
class channel_state {
public:
    channel_state() { attenuations_.fill(unknown); }

    // The attenuation of a note of velocity 1..127: velocity, volume and
    // expression, each worked out once while the controllers stay.
    int attenuation(int velocity)
    {
        std::uint8_t& a = attenuations_[static_cast<std::size_t>(velocity)];
        if (a == unknown)
            a = static_cast<std::uint8_t>(attenuation_of(velocity, volume_, expression_));
        return a;
    }
    double bend_semitones() const { return bend_semitones_; }
    std::uint32_t bend_changes() const { return bend_changes_; }

    void bend_set(int bend)  // 0..16383, centre 8192
    {
        bend_changes_ += bend != bend_;
        bend_ = bend;
        bend_semitones_ = (bend_ - midi::bend_centre) / static_cast<double>(midi::bend_centre) * bend_range_;
    }
    void controller_set(int number, int value)
    {
        switch (number) {
        case midi::cc_volume: volume_ = value, attenuations_.fill(unknown); break;
        case midi::cc_expression: expression_ = value, attenuations_.fill(unknown); break;
        case midi::cc_rpn: rpn_msb_ = value; break;
        case midi::cc_rpn_fine: rpn_lsb_ = value; break;
        case midi::cc_data_entry:  // the range's semitones
            if (rpn_msb_ == 0 && rpn_lsb_ == midi::rpn_bend_range)
                range_set(value + std::fmod(bend_range_, 1.0));
            break;
        case midi::cc_data_entry_fine:  // and its cents
            if (rpn_msb_ == 0 && rpn_lsb_ == midi::rpn_bend_range)
                range_set(std::floor(bend_range_) + value / 100.0);
            break;
        default: break;
        }
    }

private:
    static constexpr std::uint8_t unknown = 0xFF;

    void range_set(double semitones)
    {
        bend_range_ = semitones;
        bend_set(bend_);  // not a change of the bend
    }

    int volume_ = midi::max_value;
    int expression_ = midi::max_value;
    int bend_ = midi::bend_centre;
    double bend_range_ = midi::default_bend_range;  // semitones
    double bend_semitones_ = 0;
    int rpn_msb_ = midi::rpn_none, rpn_lsb_ = midi::rpn_none;
    std::uint32_t bend_changes_ = 0;  // a note whose count differs at its end heard its bend move
    std::array<std::uint8_t, midi::max_value + 1> attenuations_;  // by velocity, or unknown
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

// The events of every track in the order of time (a tie: the earlier track
// first), read straight from the file's bytes.  Each track is in order
// already: one track goes on while its events come first, and a heap of
// the other tracks' next events names the one that takes over.
class track_merge {
public:
    track_merge(std::span<const std::uint8_t> bytes, const midi::file_layout& layout)
    {
        lanes_.reserve(layout.tracks.size());
        for (std::size_t t = 0; t < layout.tracks.size(); t++) {
            lanes_.push_back({{bytes, layout.tracks[t].first, layout.tracks[t].second}, {}});
            size_ += layout.tracks[t].second - layout.tracks[t].first;
            if (lanes_[t].reader.next(lanes_[t].next))
                heads_.push_back({lanes_[t].next.tick, t});
        }
        std::make_heap(heads_.begin(), heads_.end(), std::greater<>{});
        take_earliest();
    }

    // The next event into e, or false after the last.
    bool next(midi::event_view& e)
    {
        if (lane_ == nullptr)
            return false;
        // Field by field, as the reader stored them: a load wider than the
        // stores it reads waits until they have reached the cache.
        const midi::event_view& n = lane_->next;
        e.tick = n.tick, e.status = n.status, e.type = n.type;
        e.data = {n.data.data(), n.data.size()};
        if (!lane_->reader.next(lane_->next)) {  // the track has ended
            take_earliest();
        } else if (!heads_.empty() && head{lane_->next.tick, t_} > heads_.front()) {
            head own{lane_->next.tick, t_};  // the earliest of the others goes on, this one waits
            t_ = heads_.front().second;
            lane_ = &lanes_[t_];
            top_replace(own);
        }
        return true;
    }

    std::size_t size() const { return size_; }  // bytes of all tracks

private:
    using head = std::pair<std::uint64_t, std::size_t>;  // tick, track
    struct lane {
        midi::track_reader reader;
        midi::event_view next;  // the track's next event
    };

    // The track of the earliest head goes on (none when the heap is empty).
    void take_earliest()
    {
        lane_ = nullptr;
        if (heads_.empty())
            return;
        t_ = heads_.front().second;
        lane_ = &lanes_[t_];
        std::pop_heap(heads_.begin(), heads_.end(), std::greater<>{});
        heads_.pop_back();
    }

    // Puts h in place of the earliest head, sifting it down the min-heap.
    void top_replace(head h)
    {
        std::size_t i = 0, n = heads_.size();
        for (std::size_t child; (child = 2 * i + 1) < n; i = child) {
            if (child + 1 < n && heads_[child + 1] < heads_[child])
                child++;
            if (!(heads_[child] < h))
                break;
            heads_[i] = heads_[child];
        }
        heads_[i] = h;
    }

    std::vector<lane> lanes_;    // by track
    std::vector<head> heads_;    // a min-heap of the other tracks that have events
    std::size_t t_ = 0;          // the track that goes on
    lane* lane_ = nullptr;       // its lane, or nullptr after the last event
    std::size_t size_ = 0;
};

// Note ons paired with their note offs, the oldest sounding note of a key
// ending first, into the notes of each channel in the order of note ons.
// A tone note that starts and ends on the same tick is dropped; a drum
// lasts at least a tick.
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
        double pitch = key + state.bend_semitones() + transpose_;
        auto tick = static_cast<std::int32_t>(now);  // below max_ticks, which ticks_of holds to
        list.push_back({tick, tick, pitch, order_++, static_cast<std::uint8_t>(state.attenuation(velocity)),
                        static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(c), false});

        std::int32_t slot = free_;
        if (slot != none) {
            free_ = sounding_[static_cast<std::size_t>(slot)].next;
        } else {
            slot = static_cast<std::int32_t>(sounding_.size());
            sounding_.emplace_back();
        }
        sounding_[static_cast<std::size_t>(slot)] = {static_cast<std::int32_t>(list.size() - 1), none,
                                                     state.bend_changes()};
        std::size_t k = open_key(c, key);
        if (last_open_[k] != none)
            sounding_[static_cast<std::size_t>(last_open_[k])].next = slot;
        else
            first_open_[k] = slot;
        last_open_[k] = slot;
    }

    void note_off(int c, int key, std::int64_t now)
    {
        std::size_t k = open_key(c, key);
        std::int32_t oldest = first_open_[k];
        if (oldest == none)
            return;
        sounding& s = sounding_[static_cast<std::size_t>(oldest)];
        first_open_[k] = s.next;
        if (first_open_[k] == none)
            last_open_[k] = none;
        finish(notes_[static_cast<std::size_t>(c)][static_cast<std::size_t>(s.note)], c, s.bend_changes, now);
        s.next = free_;
        free_ = oldest;
    }

    channel_state& state(int c) { return states_[static_cast<std::size_t>(c)]; }

    // Ends what still sounds at end (counted), and hands over the notes.
    notes_by_channel notes(std::int64_t end)
    {
        for (int c = 0; c < midi_channels; c++) {
            auto& list = notes_[static_cast<std::size_t>(c)];
            for (int key = 0; key <= midi::max_value; key++)
                for (std::int32_t i = first_open_[open_key(c, key)]; i != none;) {
                    const sounding& s = sounding_[static_cast<std::size_t>(i)];
                    placed_note& n = list[static_cast<std::size_t>(s.note)];
                    log_.record(change::unended, n);
                    finish(n, c, s.bend_changes, end);
                    i = s.next;
                }
            if (dropped_[static_cast<std::size_t>(c)] > 0)
                std::erase_if(list, [](const placed_note& n) { return n.end == n.start; });
        }
        return std::move(notes_);
    }

private:
    static constexpr std::int32_t none = -1;
    static std::size_t open_key(int c, int key) { return static_cast<std::size_t>(c * (midi::max_value + 1) + key); }

    // A note that sounds: where it is, and what its bend was.
    struct sounding {
        std::int32_t note;           // index into its channel's notes
        std::int32_t next;           // the next sounding note of its key (or the next free slot), or none
        std::uint32_t bend_changes;  // its channel's count at its note on
    };

    // Ends note n of channel c at end.
    void finish(placed_note& n, int c, std::uint32_t bend_changes, std::int64_t end)
    {
        n.end = static_cast<std::int32_t>(end);
        if (c == noise_ && n.end == n.start)
            n.end = n.start + 1, n.lengthened = true;
        else if (n.end == n.start)
            dropped_[static_cast<std::size_t>(c)]++, log_.record(change::dropped_short, n);
        if (bend_changes != states_[static_cast<std::size_t>(c)].bend_changes())
            log_.record(change::bend_not_followed, n);
    }

    int noise_;
    int transpose_;
    std::size_t bytes_;
    change_log& log_;
    notes_by_channel notes_;
    std::array<channel_state, midi_channels> states_{};
    std::array<std::uint32_t, midi_channels> dropped_{};  // notes of no length, by channel
    std::uint32_t order_ = 0;
    // The sounding notes of each channel and key, oldest first: slots of
    // sounding_ linked by next.  Slots of ended notes are reused.
    std::array<std::int32_t, midi_channels * (midi::max_value + 1)> first_open_, last_open_;
    std::vector<sounding> sounding_;
    std::int32_t free_ = none;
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
            pairing.state(c).bend_set(e.data[0] | e.data[1] << 7);  // 7 low bits, then 7 high bits
        } else if (message == midi::controller) {
            pairing.state(c).controller_set(e.data[0], e.data[1]);
        }
    }
    return pairing.notes(now);
}

}  // namespace sndimport
