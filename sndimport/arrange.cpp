#include "sndimport/arrange.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "format/drum_format.h"
#include "format/sound_midi.h"
#include "lib/error.h"
#include "lib/text.h"
#include "sndimport/vgm_import.h"

namespace sndimport {
namespace {

// Notes an object holds at most: with these and its header and end marks
// it is past 65,535 bytes already.
constexpr std::size_t most_records = (sound::max_offset - sound::header_bytes) / sound::note_bytes;
static_assert(most_records * sound::note_bytes + sound::header_bytes +
                  sound::channel_count * sound::end_mark_bytes > sound::max_offset);

constexpr std::uint32_t none = 0xFFFFFFFF;  // no rank

// The notes or rests a length of ticks takes: split past 65534.
std::int64_t records_of(std::int64_t ticks)
{
    return ticks > 0 ? (ticks + sound::max_duration - 1) / sound::max_duration : 0;
}

// One channel's parts as they come, in order of time, each of a note and
// an identity: a part that goes on where the last one of the same
// identity ended lengthens it.  Counts the notes and rests the channel
// takes, and keeps the parts while an object could hold them (none when
// not keeping).  A part's note is read when it is closed, not before.
class lane {
public:
    explicit lane(bool keep) : keep_(keep) {}

    // A part of note from start to end, at the note's attenuation or the
    // one given.
    void put(std::uint64_t id, const placed_note* note, std::int64_t start, std::int64_t end, int attenuation = -1)
    {
        if (open_ && id_ == id && end_ == start) {
            end_ = end;
            return;
        }
        close();
        id_ = id, note_ = note, start_ = start, end_ = end, attenuation_ = attenuation;
        open_ = true;
    }
    // Counts notes that follow each other up to until, each under 65535
    // ticks and none of the same identity as the one before, without
    // keeping them.
    void count_only(std::int64_t notes, std::int64_t until)
    {
        close();
        records_ += notes;
        now_ = until;
    }
    // True once the parts are no longer kept: the sound cannot fit.
    bool full() const { return !keep_ || parts_.size() >= most_records; }

    // The parts, after the last one; bytes() is the channel's from then on.
    std::vector<placed_note> finish()
    {
        close();
        return std::move(parts_);
    }
    std::int64_t bytes() const { return records_ * sound::note_bytes + sound::end_mark_bytes; }

private:
    void close()
    {
        if (!open_)
            return;
        records_ += records_of(start_ - now_) + records_of(end_ - start_);
        now_ = end_;
        if (!full()) {
            placed_note& part = parts_.emplace_back(*note_);
            part.start = static_cast<std::int32_t>(start_);  // ticks below max_sound_ticks
            part.end = static_cast<std::int32_t>(end_);
            if (attenuation_ >= 0)
                part.attenuation = static_cast<std::uint8_t>(attenuation_);
        }
        open_ = false;
    }

    bool keep_;
    bool open_ = false;
    std::uint64_t id_ = 0;               // the open part's
    const placed_note* note_ = nullptr;
    std::int64_t start_ = 0, end_ = 0;   // ticks
    int attenuation_ = -1;
    std::int64_t now_ = 0;      // ticks: where the last closed part ended
    std::int64_t records_ = 0;  // of the closed parts and the rests before them
    std::vector<placed_note> parts_;
};

// A set of ranks 0..n-1: a tree of 64-bit words, a bit for each rank at
// the bottom and above it a bit for each word below that has one set, so
// that each query takes a few steps a level.
class rank_set {
public:
    explicit rank_set(std::uint32_t n)
    {
        do {
            n = (n + 63) / 64;
            start_[levels_++] = static_cast<std::uint32_t>(words_.size());
            words_.resize(words_.size() + n);
        } while (n > 1);
    }

    void insert(std::uint32_t r)
    {
        size_++;
        for (std::size_t level = 0; level < levels_; level++, r /= 64) {
            std::uint64_t& word = words_[start_[level] + r / 64];
            bool was = word != 0;
            word |= std::uint64_t{1} << (r % 64);
            if (was)
                break;
        }
    }
    void erase(std::uint32_t r)
    {
        size_--;
        for (std::size_t level = 0; level < levels_; level++, r /= 64) {
            std::uint64_t& word = words_[start_[level] + r / 64];
            word &= ~(std::uint64_t{1} << (r % 64));
            if (word != 0)
                break;
        }
    }
    bool has(std::uint32_t r) const { return (words_[r / 64] >> (r % 64) & 1) != 0; }
    std::uint32_t size() const { return size_; }
    // The lowest and highest members (the set is not empty).
    std::uint32_t lowest() const { return down(0, levels_ - 1, false); }
    std::uint32_t highest() const { return down(0, levels_ - 1, true); }
    // The lowest member above r, or none.
    std::uint32_t above(std::uint32_t r) const
    {
        for (std::size_t level = 0; level < levels_; level++, r /= 64) {
            if (r % 64 == 63)
                continue;
            std::uint64_t higher = words_[start_[level] + r / 64] & ~std::uint64_t{0} << (r % 64 + 1);
            if (higher != 0) {
                std::uint32_t next = r / 64 * 64 + static_cast<std::uint32_t>(std::countr_zero(higher));
                return level == 0 ? next : down(next, level - 1, false);
            }
        }
        return none;
    }

private:
    // The lowest or highest member under word w of level.
    std::uint32_t down(std::uint32_t w, std::size_t level, bool high) const
    {
        for (;; level--) {
            std::uint64_t word = words_[start_[level] + w];
            w = w * 64 + static_cast<std::uint32_t>(high ? 63 - std::countl_zero(word) : std::countr_zero(word));
            if (level == 0)
                return w;
        }
    }

    std::vector<std::uint64_t> words_;    // the levels', the bottom first
    std::array<std::uint32_t, 6> start_;  // of each level's words: 64^6 ranks and more
    std::size_t levels_ = 0;
    std::uint32_t size_ = 0;
};

// Pitches closer than this rank as one (keys): far below what a count tells apart.
constexpr double pitch_grain = 1.0 / 1024;
constexpr double lowest_pitch = -512;  // keys: below any key, bend and transposition
constexpr int rank_digit_bits = 10;     // two passes of a radix sort: 2^20 grains from lowest_pitch

// The tone notes in the order of their note ons (and so of their
// starts), each ranked by pitch.
struct tone_pool {
    explicit tone_pool(std::vector<placed_note> tones) : notes(std::move(tones))
    {
        auto by_order = [](const placed_note& a, const placed_note& b) { return a.order < b.order; };
        if (!std::is_sorted(notes.begin(), notes.end(), by_order))
            std::sort(notes.begin(), notes.end(), by_order);
        // A stable radix sort by pitch of the notes taken newest first: at
        // equal pitch the newer ranks lower, the older above it.
        auto n = static_cast<std::uint32_t>(notes.size());
        constexpr std::uint32_t digits = 1u << rank_digit_bits;
        std::vector<std::uint32_t> grain(n), from(n), to(n);
        for (std::uint32_t i = 0; i < n; i++) {
            double g = std::round((notes[i].pitch - lowest_pitch) / pitch_grain);
            grain[i] = static_cast<std::uint32_t>(std::clamp(g, 0.0, double{digits * digits - 1}));
            from[i] = n - 1 - i;
        }
        for (int pass = 0; pass < 2; pass++) {
            std::array<std::uint32_t, digits + 1> at{};
            auto digit = [&](std::uint32_t i) { return grain[i] >> (pass * rank_digit_bits) & (digits - 1); };
            for (std::uint32_t i : from)
                at[digit(i) + 1]++;
            for (std::uint32_t d = 0; d < digits; d++)
                at[d + 1] += at[d];
            for (std::uint32_t i : from)
                to[at[digit(i)]++] = i;
            from.swap(to);
        }
        by_rank = std::move(from);
        rank.resize(n);
        for (std::uint32_t r = 0; r < n; r++)
            rank[by_rank[r]] = r;
    }

    std::vector<placed_note> notes;      // by order
    std::vector<std::uint32_t> rank;     // of each note: by pitch, the older above at equal pitch
    std::vector<std::uint32_t> by_rank;  // the note of each rank
};

struct tone_lanes {
    lane top, inner, bass;  // tones 1, 2, 3
    bool broken = false;    // tone 2 broke a chord somewhere
};

// The roles of arrange() from the pool's notes, each note heard marked in
// heard (by rank, when given).  Past what an object holds the arpeggio's
// notes are only counted.
tone_lanes tones_place(const tone_pool& pool, int step, bool keep, std::vector<std::uint8_t>* heard)
{
    const auto n = static_cast<std::uint32_t>(pool.notes.size());
    tone_lanes out{lane(keep), lane(keep), lane(keep)};
    rank_set on(n);
    auto put = [&pool, heard](lane& to, std::uint32_t r, std::int64_t start, std::int64_t end) {
        to.put(r, &pool.notes[pool.by_rank[r]], start, end);
        if (heard)
            (*heard)[r] = 1;
    };
    std::uint32_t played = none;  // tone 2's last note
    std::int64_t played_to = -1;  // ticks: where it stopped
    bool breaking = false;        // it was a step of an arpeggio, not a note held alone
    std::int64_t steps_from = 0;  // ticks: where the arpeggio's steps are counted from
    using ending = std::pair<std::int64_t, std::uint32_t>;  // the end of a note sounding, its rank
    std::vector<ending> ends;  // a min-heap
    std::uint32_t top = 0, bass = none;  // the highest and lowest sounding, kept as notes come and go
    for (std::size_t s = 0; s < n || !ends.empty();) {
        std::int64_t now = ends.empty() ? pool.notes[s].start : ends.front().first;
        if (s < n)
            now = std::min<std::int64_t>(now, pool.notes[s].start);
        bool top_gone = false, bass_gone = false;
        for (; !ends.empty() && ends.front().first == now; ends.pop_back()) {
            std::uint32_t r = ends.front().second;
            on.erase(r);
            top_gone |= r == top, bass_gone |= r == bass;
            std::pop_heap(ends.begin(), ends.end(), std::greater<>{});
        }
        std::uint32_t count = on.size();
        if (count > 0) {
            top = top_gone ? on.highest() : top;
            bass = bass_gone ? on.lowest() : bass;
        } else {
            top = 0, bass = none;
        }
        std::size_t started = s;
        for (; s < n && pool.notes[s].start == now; s++) {
            std::uint32_t r = pool.rank[s];
            on.insert(r);
            top = std::max(top, r), bass = std::min(bass, r);
            ends.emplace_back(pool.notes[s].end, r);
            std::push_heap(ends.begin(), ends.end(), std::greater<>{});
        }
        count = on.size();
        if (count == 0)
            continue;
        std::int64_t until = ends.front().first;
        if (s < n)
            until = std::min<std::int64_t>(until, pool.notes[s].start);

        put(out.top, top, now, until);
        if (count == 1)
            continue;
        put(out.bass, bass, now, until);
        if (count == 2)
            continue;
        if (count == 3) {
            played = on.above(bass);
            put(out.inner, played, now, until);
            played_to = until;
            breaking = false;
            continue;
        }

        std::uint32_t inner = count - 2;  // the members between bass and top
        auto above = [&](std::uint32_t r) {  // the next inner note above r, wrapping to the lowest
            std::uint32_t next = on.above(r);
            return next == none || next >= top || next <= bass ? on.above(bass) : next;
        };
        std::uint32_t x = none;  // the lowest inner note that starts now
        for (std::size_t i = started; i < s; i++)
            if (std::uint32_t r = pool.rank[i]; r > bass && r < top && r < x)
                x = r;
        if (x != none) {
            steps_from = now;
        } else if (played_to == now && on.has(played) && played > bass && played < top) {
            x = played;  // goes on: as a step of the arpeggio, or the first step after being held
            if (!breaking)
                steps_from = now;
            else if ((now - steps_from) % step == 0)
                x = above(played);  // its step ends here
        } else {
            x = above(played_to == now ? played : bass);
            steps_from = now;
        }
        out.broken = true;
        for (std::int64_t at = now;;) {
            std::int64_t next = steps_from + ((at - steps_from) / step + 1) * step;  // the next step's start
            put(out.inner, x, at, std::min(next, until));
            if (next >= until)
                break;
            if (out.inner.full()) {  // the sound cannot fit: the other steps are only counted
                std::int64_t more = (until - 1 - next) / step + 1;
                std::int64_t last = next + (more - 1) * step;
                out.inner.count_only(more - 1, last);
                for (auto turns = more % inner; turns > 0; turns--)
                    x = above(x);
                out.inner.put(x, &pool.notes[pool.by_rank[x]], last, until);
                break;
            }
            x = above(x);
            at = next;
        }
        played = x;
        played_to = until;
        breaking = true;
    }
    return out;
}

// A drum struck: its note, where its fall ends, and where it was last heard.
struct struck {
    std::uint32_t note;
    std::int64_t end;        // ticks
    std::int64_t heard_to;   // ticks: the end of its last part, -1 before any
};

// The attenuation of a drum of attenuation a at step i of its fall, or
// silent once it has fallen away; the first step is always heard.
int fall_attenuation(const drum::shape& shape, int a, int i)
{
    int level = a + shape.fall[static_cast<std::size_t>(i)];
    if (i == 0)
        return std::min(level, sound::silent - 1);
    return level >= sound::silent ? sound::silent : level;
}

// A channel's parts, and the bytes they take.
struct laid {
    std::vector<placed_note> parts;
    std::int64_t bytes;
};

// The drums shaped and laid on the noise channel as arrange() says; each
// lost drum, with its kind of loss, into lost.
laid drums_place(std::vector<placed_note> drums, std::vector<std::pair<change, placed_note>>& lost)
{
    auto in_turn = [](const placed_note& a, const placed_note& b) {
        std::size_t row_a = drum::row_of_key[a.key], row_b = drum::row_of_key[b.key];
        // at one tick the earlier row comes last, on top
        return a.start != b.start ? a.start < b.start : row_a != row_b ? row_a > row_b : a.order < b.order;
    };
    if (!std::is_sorted(drums.begin(), drums.end(), in_turn))
        std::sort(drums.begin(), drums.end(), in_turn);
    std::vector<placed_note> shaped = drums;  // as the noise plays them: the key of their setting
    for (placed_note& d : shaped) {
        const drum::shape& shape = drum::shapes[drum::row_of_key[d.key]];
        d.key = shape.white ? midi::white_noise_keys[shape.rate] : midi::periodic_noise_keys[shape.rate];
    }
    lane noise(true);
    std::vector<struck> sounding;  // the newest on top
    auto fall_end = [&](std::uint32_t i) {
        const placed_note& d = drums[i];
        const drum::shape& shape = drum::shapes[drum::row_of_key[d.key]];
        int steps = 1;
        while (steps < drum::fall_steps(shape) && fall_attenuation(shape, d.attenuation, steps) < sound::silent)
            steps++;
        return std::int64_t{d.start} + steps * shape.step_ticks;
    };
    auto settle = [&](const struck& d) {
        if (d.heard_to < 0)
            lost.emplace_back(change::dropped_drum, drums[d.note]);
        else if (d.heard_to < d.end)
            lost.emplace_back(change::cut_noise, drums[d.note]);
    };
    std::size_t i = 0;
    for (std::int64_t now = 0; i < drums.size() || !sounding.empty();) {
        if (sounding.empty())
            now = drums[i].start;
        for (; i < drums.size() && drums[i].start == now; i++)
            sounding.push_back({static_cast<std::uint32_t>(i), fall_end(static_cast<std::uint32_t>(i)), -1});
        for (; !sounding.empty() && sounding.back().end <= now; sounding.pop_back())
            settle(sounding.back());
        if (sounding.empty())
            continue;
        struck& d = sounding.back();
        std::int64_t until = i < drums.size() ? std::min<std::int64_t>(d.end, drums[i].start) : d.end;
        const placed_note& n = drums[d.note];
        const drum::shape& shape = drum::shapes[drum::row_of_key[n.key]];
        for (std::int64_t at = now; at < until;) {
            auto step = static_cast<int>((at - n.start) / shape.step_ticks);
            std::int64_t step_end = std::min(n.start + (step + 1) * std::int64_t{shape.step_ticks}, until);
            noise.put(std::uint64_t{d.note} * drum::max_steps + static_cast<unsigned>(step), &shaped[d.note], at,
                      step_end, fall_attenuation(shape, n.attenuation, step));
            at = step_end;
        }
        d.heard_to = until;
        now = until;
    }
    std::vector<placed_note> parts = noise.finish();  // while the shaped notes it copies are there
    return {std::move(parts), noise.bytes()};
}

// What the tools say to make a sound of bytes fit, tone 2 at step.
[[noreturn]] void too_large(std::int64_t bytes, const tone_pool& pool, const tone_lanes& tones, int step)
{
    std::int64_t others = bytes - tones.inner.bytes();
    std::string what = "split the piece, or leave MIDI channels out with -m";
    for (int wider = step + 1; tones.broken && wider <= max_step; wider++) {
        tone_lanes counted = tones_place(pool, wider, false, nullptr);
        counted.inner.finish();
        std::int64_t fewer = others + counted.inner.bytes();
        if (fewer <= sound::max_offset) {
            what = "-s " + std::to_string(wider) +
                   (wider == 2 * step ? " halves the arpeggio's notes" : " makes it " + count_text(fewer) + " bytes");
            break;
        }
        if (wider == max_step)
            what = "even -s " + std::to_string(max_step) + " leaves " + count_text(fewer) + " bytes; " + what;
    }
    fail("%s(): the arranged sound is %s bytes, past %s: %s\n", "main", count_text(bytes).c_str(),
         count_text(sound::max_offset).c_str(), what.c_str());
}

}  // namespace

arrangement arrange(std::vector<placed_note> tones, std::vector<placed_note> drums, int step, change_log& log)
{
    tone_pool pool(std::move(tones));
    std::vector<std::uint8_t> heard(pool.notes.size());
    tone_lanes placed = tones_place(pool, step, true, &heard);
    std::vector<std::pair<change, placed_note>> lost;
    laid noise = drums_place(std::move(drums), lost);

    arrangement out;
    out.channels[0] = placed.top.finish();
    out.channels[1] = placed.inner.finish();
    out.channels[2] = placed.bass.finish();
    out.channels[3] = std::move(noise.parts);
    std::int64_t bytes =
        sound::header_bytes + placed.top.bytes() + placed.inner.bytes() + placed.bass.bytes() + noise.bytes;
    if (bytes > sound::max_offset)
        too_large(bytes, pool, placed, step);

    for (std::size_t r = 0; r < pool.notes.size(); r++)
        if (!heard[r])
            lost.emplace_back(change::arpeggio_missed, pool.notes[pool.by_rank[r]]);
    std::stable_sort(lost.begin(), lost.end(),
                     [](const auto& a, const auto& b) { return a.second.start < b.second.start; });
    for (const auto& [kind, note] : lost)
        log.record(kind, note);
    return out;
}

}  // namespace sndimport
