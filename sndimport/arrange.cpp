#include "sndimport/arrange.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "lib/text.h"
#include "sndimport/drums.h"
#include "sndimport/lane.h"

namespace sndimport {
namespace {

constexpr std::uint32_t none = 0xFFFFFFFF;  // no rank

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
constexpr unsigned longest_period = sound::count_mask + 1;  // 1024: the count 0
constexpr int slow_steps = 4;          // steps: how long a turn lasts once every note has had one

// The tone notes in the order of their note ons (and so of their
// starts), each ranked by pitch, with the count it sounds at.
struct tone_pool {
    tone_pool(std::vector<placed_note> tones, count_cache& counts) : notes(std::move(tones))
    {
        auto by_order = [](const placed_note& a, const placed_note& b) { return a.order < b.order; };
        if (!std::is_sorted(notes.begin(), notes.end(), by_order))
            std::sort(notes.begin(), notes.end(), by_order);
        // A stable radix sort by pitch of the notes taken newest first: at
        // equal pitch the newer ranks lower, the older above it.
        auto n = static_cast<std::uint32_t>(notes.size());
        constexpr std::uint32_t digits = 1u << rank_digit_bits;
        std::vector<std::uint32_t> key(n), from(n), to(n);
        for (std::uint32_t i = 0; i < n; i++) {
            double g = std::round((notes[i].pitch - lowest_pitch) / pitch_grain);
            key[i] = static_cast<std::uint32_t>(std::clamp(g, 0.0, double{digits * digits - 1}));
            from[i] = n - 1 - i;
        }
        for (int pass = 0; pass < 2; pass++) {
            std::array<std::uint32_t, digits + 1> at{};
            auto digit = [&](std::uint32_t i) { return key[i] >> (pass * rank_digit_bits) & (digits - 1); };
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
        period.resize(n);
        end.resize(n);
        for (std::uint32_t i = 0; i < n; i++) {
            unsigned count = counts(notes[i], nullptr);
            period[rank[i]] = static_cast<std::uint16_t>(count == 0 ? longest_period : count);
            end[rank[i]] = notes[i].end;
        }
    }

    std::vector<placed_note> notes;      // by order
    std::vector<std::uint32_t> rank;     // of each note: by pitch, the older above at equal pitch
    std::vector<std::uint32_t> by_rank;  // the note of each rank
    std::vector<std::uint16_t> period;   // of each rank: its count, 1 to 1024
    std::vector<std::int32_t> end;       // of each rank: ticks
};

struct tone_lanes {
    lane top, inner, bass;  // tones 1, 2, 3
    bool broken = false;    // tone 2 broke a chord somewhere
    bool past = false;      // left off past what an object holds
};

// The roles of arrange() from the pool's notes, each note heard marked in
// heard (by rank, when given).  Past what an object holds the arpeggio's
// turns over notes all heard are only counted, or (stop_past) nothing more
// is placed.
tone_lanes tones_place(const tone_pool& pool, int step, bool keep, std::vector<std::uint8_t>* heard,
                       bool stop_past = false)
{
    const auto n = static_cast<std::uint32_t>(pool.notes.size());
    tone_lanes out{lane(keep), lane(keep), lane(keep)};
    rank_set on(n);
    const auto& period = pool.period;
    // Of each period sounding, the note that stands for it between the top
    // and the bass, and the others of that period.
    std::vector<std::uint32_t> owner(longest_period + 1, none);
    std::vector<std::vector<std::uint32_t>> others(longest_period + 1);
    std::vector<std::uint8_t> waiting(n);  // by rank: sounding, its pitch not yet heard
    std::vector<std::uint32_t> unheard;    // the ranks waiting, and some no longer
    auto put = [&pool, &period](lane& to, std::uint32_t r, std::int64_t start, std::int64_t end) {
        to.put(r, &pool.notes[pool.by_rank[r]], period[r], start, end);
    };
    auto hear = [&](unsigned p) {  // the notes waiting at period p are heard
        std::size_t kept = 0;
        for (std::uint32_t r : unheard)
            if (waiting[r] && period[r] == p)
                waiting[r] = 0;
            else if (waiting[r])
                unheard[kept++] = r;
        unheard.resize(kept);
    };
    auto soonest_unheard = [&]() {  // the note waiting that ends first, the lower first; none when none waits
        std::uint32_t best = none;
        for (std::uint32_t r : unheard)
            if (waiting[r] && (best == none || std::pair(pool.end[r], r) < std::pair(pool.end[best], best)))
                best = r;
        return best;
    };
    std::uint32_t played = none;  // tone 2's last note
    std::int64_t played_to = -1;  // ticks: where it stopped
    std::int64_t turn_end = -1;   // ticks: where its turn ends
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
            if (heard)
                (*heard)[r] = !waiting[r];
            waiting[r] = 0;
            auto& same = others[period[r]];
            if (owner[period[r]] == r) {
                owner[period[r]] = same.empty() ? none : same.back();
                if (!same.empty())
                    same.pop_back();
            } else {
                same.erase(std::find(same.begin(), same.end(), r));
            }
            top_gone |= r == top, bass_gone |= r == bass;
            std::pop_heap(ends.begin(), ends.end(), std::greater<>{});
        }
        if (on.size() > 0) {
            top = top_gone ? on.highest() : top;
            bass = bass_gone ? on.lowest() : bass;
        } else {
            top = 0, bass = none;
        }
        std::size_t started = s;
        for (; s < n && pool.notes[s].start == now; s++) {
            std::uint32_t r = pool.rank[s];
            on.insert(r);
            waiting[r] = 1;
            unheard.push_back(r);
            if (owner[period[r]] == none)
                owner[period[r]] = r;
            else
                others[period[r]].push_back(r);
            top = std::max(top, r), bass = std::min(bass, r);
            ends.emplace_back(pool.notes[s].end, r);
            std::push_heap(ends.begin(), ends.end(), std::greater<>{});
        }
        if (on.size() == 0)
            continue;
        if (stop_past && out.top.records() + out.inner.records() + out.bass.records() > std::int64_t{most_records}) {
            out.past = true;
            return out;
        }
        std::int64_t until = ends.front().first;
        if (s < n)
            until = std::min<std::int64_t>(until, pool.notes[s].start);

        put(out.top, top, now, until);
        hear(period[top]);
        std::uint32_t low = bass;  // the lowest of another pitch than the top's
        while (low != none && period[low] == period[top])
            low = on.above(low);
        if (low == none) {  // one pitch
            played = none;
            continue;
        }
        put(out.bass, low, now, until);
        hear(period[low]);
        if (on.size() == 2 || (on.size() == 3 && low != bass)) {  // none between
            played = none;
            continue;
        }
        // Those between: the pitches other than the top's and the bass's,
        // each once, at its owner's rank.
        auto between = [&](std::uint32_t r) {
            return r > low && r < top && owner[period[r]] == r && period[r] != period[top] && period[r] != period[low];
        };
        auto next_pitch = [&](std::uint32_t r) {  // the next one between above r, of another pitch, or none
            std::uint32_t next = r;
            do
                next = on.above(next);
            while (next != none && next < top && (!between(next) || period[next] == period[r]));
            return next == none || next >= top ? none : next;
        };
        std::uint32_t lowest = next_pitch(low);
        if (lowest == none) {
            played = none;
            continue;
        }
        if (on.size() == 3 || next_pitch(lowest) == none) {  // one alone: held
            if (played == none || !on.has(played) || period[played] != period[lowest])
                played = lowest;
            put(out.inner, played, now, until);
            hear(period[played]);
            played_to = turn_end = until;
            continue;
        }

        out.broken = true;
        auto after = [&](std::uint32_t r) {  // the next pitch up from r's, wrapping to the lowest
            std::uint32_t next = r == none || r < low ? lowest : next_pitch(r);
            if (next == none)
                next = period[lowest] == period[r] ? next_pitch(lowest) : lowest;
            return next;
        };
        // The next turn: the note not yet heard that ends first, else the
        // next pitch up for slow_steps steps.
        auto turn = [&](std::uint32_t from, std::int64_t at, std::uint32_t& x, std::int64_t& x_end) {
            std::uint32_t waits = soonest_unheard();
            x = waits != none ? waits : after(from);
            x_end = at + (waits != none ? step : slow_steps * step);
        };
        bool restart = false;  // a note between starts, not yet heard
        for (std::size_t i = started; i < s; i++)
            restart |= waiting[pool.rank[i]] != 0;
        std::uint32_t x = none;
        std::int64_t x_end = 0;
        if (!restart && played != none && played_to == now && turn_end > now && on.has(played) &&
            played > low && played < top && period[played] != period[low] && period[played] != period[top])
            x = played, x_end = turn_end;  // its turn goes on
        else
            turn(played_to == now ? played : none, now, x, x_end);
        for (std::int64_t at = now;;) {
            put(out.inner, x, at, std::min(x_end, until));
            hear(period[x]);
            if (x_end >= until)
                break;
            at = x_end;
            if (out.inner.full() && soonest_unheard() == none) {
                // the sound cannot fit: the other turns are only counted
                std::int64_t length = slow_steps * step;
                std::int64_t more = (until - 1 - at) / length + 1;
                std::int64_t last = at + (more - 1) * length;
                out.inner.count_only(more - 1, last);
                std::uint32_t pitches = 1;
                for (std::uint32_t y = after(x); period[y] != period[x]; y = after(y))
                    pitches++;
                // a whole round first where there is one: it ends on the note
                // that stands for x's pitch, which x need not be
                for (auto turns = more < pitches ? more : pitches + (more - pitches) % pitches; turns > 0; turns--)
                    x = after(x);
                put(out.inner, x, last, until);
                x_end = last + length;
                break;
            }
            turn(x, at, x, x_end);
        }
        played = x;
        played_to = until;
        turn_end = x_end;
    }
    return out;
}

// What to change for a sound of tones_bytes (all but the noise channel)
// at step to fit, the noise taking noise_bytes[level] at each level of
// thinning: the smallest step that fits, or "" where no arpeggio was broken.
std::string wider_step(const tone_pool& pool, const tone_lanes& tones, std::int64_t tones_bytes, int step,
                       const std::array<std::int64_t, thinning_levels>& noise_bytes)
{
    std::int64_t others = tones_bytes - tones.inner.bytes();
    std::string what;
    for (int wider = step + 1; tones.broken && wider <= max_step; wider++) {
        tone_lanes counted = tones_place(pool, wider, false, nullptr, wider < max_step);
        if (counted.past)
            continue;
        counted.inner.finish();
        std::int64_t fewer = others + counted.inner.bytes();
        for (std::int64_t noise : noise_bytes)
            if (fewer + noise <= sound::max_offset) {
                fewer += noise;
                return "-s " + std::to_string(wider) +
                       (wider == 2 * step ? " halves the arpeggio's notes"
                                          : " makes it " + count_text(fewer) + " bytes");
            }
        if (wider == max_step)
            what = "even -s " + std::to_string(max_step) + " leaves " + count_text(fewer + noise_bytes.back()) +
                   " bytes";
    }
    return what;
}

}  // namespace

arrangement arrange(std::vector<placed_note> tones, std::vector<placed_note> drums, int step, bool size_only,
                    count_cache& counts, change_log& log)
{
    tone_pool pool(std::move(tones), counts);
    std::vector<std::uint8_t> heard(size_only ? 0 : pool.notes.size());
    tone_lanes placed = tones_place(pool, step, !size_only, size_only ? nullptr : &heard, size_only);
    arrangement out;
    out.channels[0] = placed.top.finish();
    out.channels[1] = placed.inner.finish();
    out.channels[2] = placed.bass.finish();
    std::int64_t tones_bytes = sound::header_bytes + placed.top.bytes() + placed.inner.bytes() + placed.bass.bytes();

    if (!std::is_sorted(drums.begin(), drums.end(), drums_in_turn))
        std::sort(drums.begin(), drums.end(), drums_in_turn);
    std::vector<std::pair<change, placed_note>> lost;
    std::array<std::int64_t, thinning_levels> noise_bytes{};
    noise_bytes.fill(sound::end_mark_bytes);
    // Where the tones alone are past what fits and no step can thin them, only
    // the size with the drums thinned as far as they go is told.
    bool hopeless = !placed.broken && tones_bytes + sound::end_mark_bytes > sound::max_offset;
    for (int level = hopeless && !drums.empty() ? thinning_levels - 1 : 0;
         level < (drums.empty() ? 1 : thinning_levels); level++) {
        lost.clear();
        laid noise = drums_place(drums, static_cast<thinning>(level), lost);
        noise_bytes[static_cast<std::size_t>(level)] = noise.bytes;
        if (tones_bytes + noise.bytes <= sound::max_offset) {
            out.channels[3] = std::move(noise.parts);
            out.bytes = tones_bytes + noise.bytes;
            out.fits = true;
            break;
        }
        if (level == 0)
            for (auto& b : noise_bytes)
                b = noise.bytes;
    }
    if (size_only) {
        out.bytes = placed.past ? sound::max_offset + 1 : out.fits ? out.bytes : tones_bytes + noise_bytes.back();
        out.channels = {};
        return out;
    }
    if (!out.fits) {
        out.bytes = tones_bytes + noise_bytes.back();
        out.drums = !drums.empty();
        out.tones_fit = tones_bytes + sound::end_mark_bytes <= sound::max_offset;
        out.remedy = wider_step(pool, placed, tones_bytes, step, noise_bytes);
        out.channels = {};
        return out;
    }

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
