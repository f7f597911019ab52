// One channel of an arrangement as it is laid, part by part: what the
// tone voices and the noise of arrange() are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "format/sound_format.h"
#include "sndimport/notes.h"
#include "sound/object_write.h"

namespace sndimport {

// Notes an object holds at most: with these and its header and end marks
// it is past 65,535 bytes already.
inline constexpr std::size_t most_records = (sound::max_offset - sound::header_bytes) / sound::note_bytes;
static_assert(most_records * sound::note_bytes + sound::header_bytes +
                  sound::channel_count * sound::end_mark_bytes > sound::max_offset);

// One channel's parts as they come, in order of time, each of a note and
// an identity: a part that goes on where the last one of the same
// identity ended lengthens it.  Counts the notes and rests the channel
// takes, and keeps the parts while an object could hold them (none when
// not keeping).  A part's note is read when it is closed, not before.
class lane {
public:
    explicit lane(bool keep) : keep_(keep) {}

    // A part of note from start to end, at the note's attenuation or the
    // one given, sounding count period (0: none to compare).  It lengthens
    // the open part where that ends at start and is of the same identity,
    // or of the same period and attenuation while note began before start
    // (the same sound going on: a new note on stays a note).
    void put(std::uint64_t id, const placed_note* note, unsigned period, std::int64_t start, std::int64_t end,
             int attenuation = -1)
    {
        if (open_ && end_ == start &&
            (id_ == id || (period != 0 && period_ == period && note->start < start &&
                           (attenuation < 0 ? note->attenuation : attenuation) ==
                               (attenuation_ < 0 ? note_->attenuation : attenuation_)))) {
            end_ = end;
            return;
        }
        close();
        id_ = id, note_ = note, period_ = period, start_ = start, end_ = end, attenuation_ = attenuation;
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
    // The notes and rests closed so far.
    std::int64_t records() const { return records_; }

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
        records_ += sound::records_of(start_ - now_) + sound::records_of(end_ - start_);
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
    unsigned period_ = 0;
    std::int64_t start_ = 0, end_ = 0;   // ticks
    int attenuation_ = -1;
    std::int64_t now_ = 0;      // ticks: where the last closed part ended
    std::int64_t records_ = 0;  // of the closed parts and the rests before them
    std::vector<placed_note> parts_;
};

}  // namespace sndimport
