// The frequency counts that sound the pitches of a piece.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "sndimport/notes.h"

namespace sndimport {

// The count of each pitch a piece plays, worked out once.
class count_cache {
public:
    // Lowering (the arranger's): a pitch whose nearest count is more than
    // max_cents_off away is lowered by octaves until it is not.
    explicit count_cache(bool lowering = false) : lowering_(lowering) {}

    // The count that sounds the note's pitch (keys): round(111860 / hertz),
    // 1024 written as 0; lower tones raised by octaves; higher ones lowered
    // (when lowering) or held at 1, each counted in log where given.
    unsigned operator()(const placed_note& note, change_log* log)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &note.pitch, sizeof bits);
        entry& e = entries_[bits * 0x9E3779B97F4A7C15u >> 53];  // Fibonacci hashing to 11 bits
        if (!(e.pitch == note.pitch))
            e = entry_of(note.pitch);
        if (log && (e.raised || e.held || e.lowered))
            logged(e, note, *log);
        return e.count;
    }

private:
    struct entry {
        double pitch = std::nan("");
        unsigned count = 0;
        bool raised = false, held = false, lowered = false;
    };

    entry entry_of(double pitch) const;
    static void logged(const entry& e, const placed_note& note, change_log& log);

    bool lowering_;
    std::array<entry, 2048> entries_{};
    static_assert(sizeof(entries_) / sizeof(entry) == 1u << 11);
};

inline constexpr double max_cents_off = 30;  // cents: a count farther from the pitch is out of tune

}  // namespace sndimport
