// Standard MIDI Files: a reader and a writer that know nothing of what
// the events mean.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "format/midi_format.h"

namespace midi {

// An event's bytes.
using event_bytes = std::vector<std::uint8_t>;

struct event {
    std::uint64_t tick;   // absolute, from the start of the track
    std::uint8_t status;  // a channel status 0x80..0xEF, sysex, sysex_escape or meta
    std::uint8_t type;    // the meta event's type; 0 for the others
    event_bytes data;                // channel message: its 1 or 2 data bytes;
                                     // meta and sysex: the bytes after the length
};

using track = std::vector<event>;

struct file {
    int format = 1;                  // 0, 1 or 2
    std::uint16_t division = 480;    // as stored: ticks a quarter, or SMPTE
    std::vector<track> tracks;
};

// The file's bytes: MThd, then one MTrk a track, each event with its delta
// time from the one before (events in order of tick), no running status.
// A track that does not end with an end-of-track event gets one.
// Asserts: ticks never go back, and no delta is over 0x0FFFFFFF.
std::vector<std::uint8_t> file_write(const file& midi);

// Reading.  A file that breaks the format prints "main(): invalid MIDI
// file: <what> at byte <offset>" and throws run_error, where the fault is
// met.  Every read stays inside the bytes given.

// Where the parts of a file are: its header's fields, and the byte range
// of each track chunk's data (chunks other than MTrk skipped).  The
// tracks' events are not looked at.
struct file_layout {
    int format;
    std::uint16_t division;
    std::vector<std::pair<std::size_t, std::size_t>> tracks;  // begin, end
};
file_layout layout_read(std::span<const std::uint8_t> bytes);

// An event as it lies in the file: data points into its bytes.
struct event_view {
    std::uint64_t tick;
    std::uint8_t status;
    std::uint8_t type;
    std::span<const std::uint8_t> data;
};

// The bytes of a file, checked a read at a time against an end.
struct cursor {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;

    std::uint8_t byte(std::size_t end, const char* what);
    std::uint32_t u32_be(std::size_t end, const char* what);
    std::uint32_t vlq(std::size_t end, const char* what);
    std::span<const std::uint8_t> take(std::size_t length, std::size_t end, const char* what);
};

// One track's events in order, with running status (meta events and sysex
// leave it as it was, as most readers do: sequencers write files that rely
// on it), up to its end-of-track event or its chunk's end.
class track_reader {
public:
    track_reader(std::span<const std::uint8_t> bytes, std::size_t begin, std::size_t end)
        : in_{bytes, begin}, end_(end)
    {
    }
    // The next event into e, or false after the last.
    bool next(event_view& e)
    {
        if (done_ || in_.at >= end_)
            return false;
        return next_short(e) || next_slow(e);
    }

private:
    // The usual event, read at once: a delta and a whole channel message
    // (running status or not) well inside the track.  Anything else, and
    // every fault, is left to next_slow.
    bool next_short(event_view& e)
    {
        // room for the longest such event: a 4-byte delta, a status and 2 data bytes
        constexpr std::size_t longest = max_vlq_bytes + 3;
        if (end_ - in_.at < longest)
            return false;
        const std::uint8_t* p = in_.bytes.data() + in_.at;
        std::size_t at = 0;
        std::uint32_t delta = 0;
        do {  // 7 bits a byte, bit 7 set on all but the last
            if (at == max_vlq_bytes)
                return false;
            delta = delta << 7 | (p[at] & 0x7F);
        } while (p[at++] & 0x80);
        std::uint8_t status = p[at];
        if (status >= 0x80)
            at++;
        else if (running_ != 0)
            status = running_;
        else
            return false;
        if (status >= sysex)
            return false;
        bool two = data_bytes(status) == 2;
        if ((p[at] | (two ? p[at + 1] : 0)) >= 0x80)
            return false;
        now_ += delta;
        running_ = status;
        e = {now_, status, 0, {p + at, two ? 2u : 1u}};
        in_.at += at + (two ? 2 : 1);
        return true;
    }
    bool next_slow(event_view& e);

    cursor in_;
    std::size_t end_;
    std::uint64_t now_ = 0;     // ticks
    std::uint8_t running_ = 0;  // the last channel status, 0 before any
    bool done_ = false;
};

// The whole file as events.
file file_read(std::span<const std::uint8_t> bytes);

}  // namespace midi
