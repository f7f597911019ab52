// Standard MIDI Files: a reader and a writer that know nothing of what
// the events mean.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace midi {

// An event's bytes, kept in place when short (every channel message).
using event_bytes = std::basic_string<std::uint8_t>;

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

// The file in bytes, read with running status, chunks other than MTrk
// after MThd skipped.  A file that breaks the format prints "main():
// invalid MIDI file: <what> at byte <offset>" and throws run_error.
// Every read stays inside bytes.
file file_read(std::span<const std::uint8_t> bytes);

}  // namespace midi
