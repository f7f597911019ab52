/*
 * Turns Standard MIDI File bytes into events and back. Reading goes through layout_read, which
 * checks the header and finds each track's byte range, and then one track_reader a track, whose
 * cursor checks each read against that range; faults end in invalid(), which throws. Writing goes
 * through file_write and track_put, which turn absolute ticks into deltas and fill in each chunk's
 * length once its events are out.
 */
#include "lib/midi_file.h"

#include <cassert>
#include <cstring>

#include "format/midi_format.h"
#include "lib/bytes.h"
#include "lib/error.h"

namespace midi {
namespace {

void vlq_put(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // 7 bits a byte, most significant first, bit 7 set on all but the last
    std::uint8_t bytes[max_vlq_bytes];
    // The groups come out lowest first, so they are stored and then written backwards: 200 is
    // stored as 0x48, 0x01 and written as 0x81, 0x48. The value must fit in max_vlq_bytes groups
    // of 7 bits.
    int n = 0;
    do {
        bytes[n++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (n > 1)
        out.push_back(bytes[--n] | 0x80);
    out.push_back(bytes[0]);
}

void u32_put_be(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void u16_put_be(std::vector<std::uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void track_put(std::vector<std::uint8_t>& out, const track& events)
{
    // The last four zeros hold the place of the chunk length, which is not known until the events
    // are written.
    out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
    std::size_t start = out.size();
    std::uint64_t now = 0;
    bool ended = false;
    for (const event& e : events) {
        // The tick difference is 64 bits wide, so it is checked before being narrowed to a delta.
        assert(e.tick >= now && e.tick - now <= max_vlq);
        vlq_put(out, static_cast<std::uint32_t>(e.tick - now));
        now = e.tick;
        out.push_back(e.status);
        if (e.status == meta)
            out.push_back(e.type);
        // Channel messages have a length fixed by their status; only these three kinds carry one
        // in the file.
        if (e.status == meta || e.status == sysex || e.status == sysex_escape)
            vlq_put(out, static_cast<std::uint32_t>(e.data.size()));
        out.insert(out.end(), e.data.begin(), e.data.end());
        // Set anew by each event, so in the end it tells only whether the last one was an end of
        // track. An empty track leaves it false and gets the event added.
        ended = e.status == meta && e.type == meta_end_of_track;
    }
    if (!ended)
        out.insert(out.end(), {0, meta, meta_end_of_track, 0});
    auto length = static_cast<std::uint32_t>(out.size() - start);
    // Goes into the four bytes just before start, high byte first. In a file's first track start
    // is 22, so the length fills bytes 18 to 21.
    for (int i = 0; i < 4; i++)
        out[start - 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
}

[[noreturn]] void invalid(const char* what, std::size_t at)
{
    fail("%s(): invalid MIDI file: %s at byte %zu\n", "main", what, at);
}

}  // namespace

// --- cursor ---------------------------------------------------------------

std::uint8_t cursor::byte(std::size_t end, const char* what)
{
    if (at >= end)
        invalid(what, at);
    return bytes[at++];
}

std::uint32_t cursor::u32_be(std::size_t end, const char* what)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; i++)
        value = value << 8 | byte(end, what);
    return value;
}

// Leading 0x80 bytes are accepted, as they only add zero bits. The count of bytes is limited, so
// the value cannot overflow, and a number that is too long is reported at its first byte.
std::uint32_t cursor::vlq(std::size_t end, const char* what)
{
    std::size_t start = at;
    std::uint32_t value = 0;
    for (int i = 0; i < max_vlq_bytes; i++) {
        std::uint8_t b = byte(end, what);
        value = value << 7 | (b & 0x7F);
        if ((b & 0x80) == 0)
            return value;
    }
    invalid("variable-length number of more than 4 bytes", start);
}

std::span<const std::uint8_t> cursor::take(std::size_t length, std::size_t end, const char* what)
{
    // Compared by subtraction because at + length could wrap around; this relies on at never being
    // past end.
    if (length > end - at)
        invalid(what, at);
    std::span<const std::uint8_t> part = bytes.subspan(at, length);
    at += length;
    return part;
}

// --- track_reader -----------------------------------------------------------

bool track_reader::next_slow(event_view& e)
{
    constexpr const char* past = "event runs past the end of the track";
    // next_short changes no state when it returns false, so the event is read here again from its
    // delta. The bound is the end of the track, not of the file, so a bad length cannot reach into
    // the next chunk.
    now_ += in_.vlq(end_, "delta time runs past the end of the track");
    std::size_t start = in_.at;
    std::uint8_t status = in_.byte(end_, past);
    e = {now_, status, 0, {}};
    if (status < 0x80) {  // a data byte: the running status goes on
        if (running_ == 0)
            invalid("data byte where a status is needed", start);
        e.status = running_;
        // The byte just read was the first data byte, not a status, so the cursor steps back to
        // take it again. After 90 3C 40, an event 3C 00 is read as status 90 with data 3C 00.
        in_.at = start;
        e.data = in_.take(static_cast<std::size_t>(data_bytes(running_)), end_, past);
    } else if (status < sysex) {
        running_ = status;
        e.data = in_.take(static_cast<std::size_t>(data_bytes(status)), end_, past);
    } else if (status == meta || status == sysex || status == sysex_escape) {
        if (status == meta)
            e.type = in_.byte(end_, past);
        std::uint32_t length = in_.vlq(end_, past);
        e.data = in_.take(length, end_, past);
    } else {
        invalid("system message in a track", start);
    }
    // Covers both channel branches. A data byte has bit 7 clear, so a set bit means that the
    // message was broken off by another status.
    if (e.status < sysex)
        for (std::uint8_t b : e.data)
            if (b >= 0x80)
                invalid("status byte inside a channel message", start);
    // Makes next() return false from now on, even if the chunk has bytes left after the
    // end-of-track event.
    done_ = e.status == meta && e.type == meta_end_of_track;
    return true;
}

// --- files ------------------------------------------------------------------

file_layout layout_read(std::span<const std::uint8_t> bytes)
{
    cursor in{bytes};
    const std::size_t end = bytes.size();
    auto id = in.take(4, end, "no MThd chunk");
    if (std::memcmp(id.data(), "MThd", 4) != 0)
        invalid("no MThd chunk", 0);
    std::uint32_t length = in.u32_be(end, "header chunk runs past the end");
    if (length < header_data_bytes)
        invalid("header chunk shorter than 6 bytes", 4);
    // Takes the whole stated length, not just the 6 bytes used, so that a longer header still
    // leaves the cursor at the first chunk.
    auto header = in.take(length, end, "header chunk runs past the end");
    file_layout layout;
    layout.format = u16_read_be(&header[0]);
    unsigned track_count = u16_read_be(&header[2]);
    layout.division = u16_read_be(&header[4]);
    if (layout.format > 2)
        invalid("unknown format", 8);
    // With the SMPTE bit set only the low byte counts ticks, so 0xE700 is refused just as 0 is. A
    // zero here would leave ticks without a duration.
    if ((layout.division & division_smpte) == 0 ? layout.division == 0 : (layout.division & 0xFF) == 0)
        invalid("division of 0 ticks", 12);

    // Only MTrk chunks count towards the header's number; others are stepped over by their length.
    // Whatever follows the last counted track is not looked at.
    while (layout.tracks.size() < track_count) {
        if (in.at >= end)
            invalid("fewer track chunks than the header counts", in.at);
        std::size_t chunk = in.at;
        auto chunk_id = in.take(4, end, "chunk runs past the end");
        std::uint32_t chunk_length = in.u32_be(end, "chunk runs past the end");
        // Checked for skipped chunks as well, so the cursor stays within the file and each range
        // stored below can be read without another check of its end.
        if (chunk_length > end - in.at)
            invalid("chunk runs past the end", chunk);
        if (std::memcmp(chunk_id.data(), "MTrk", 4) == 0)
            layout.tracks.push_back({in.at, in.at + chunk_length});
        in.at += chunk_length;
    }
    return layout;
}


std::vector<std::uint8_t> file_write(const file& midi)
{
    std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd'};
    u32_put_be(out, header_data_bytes);
    u16_put_be(out, static_cast<unsigned>(midi.format));
    u16_put_be(out, static_cast<unsigned>(midi.tracks.size()));
    u16_put_be(out, midi.division);
    for (const track& t : midi.tracks)
        track_put(out, t);
    return out;
}

file file_read(std::span<const std::uint8_t> bytes)
{
    file_layout layout = layout_read(bytes);
    file midi;
    midi.format = layout.format;
    midi.division = layout.division;
    for (const auto& [begin, end] : layout.tracks) {
        track_reader in(bytes, begin, end);
        track events;
        events.reserve((end - begin) / 4);  // an event takes 4 bytes or so
        // The view points into the input, so its data is copied to let the result outlive those
        // bytes.
        for (event_view e; in.next(e);)
            events.push_back({e.tick, e.status, e.type, event_bytes(e.data.begin(), e.data.end())});
        midi.tracks.push_back(std::move(events));
    }
    return midi;
}

}  // namespace midi
