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
    out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
    std::size_t start = out.size();
    std::uint64_t now = 0;
    bool ended = false;
    for (const event& e : events) {
        assert(e.tick >= now && e.tick - now <= max_vlq);
        vlq_put(out, static_cast<std::uint32_t>(e.tick - now));
        now = e.tick;
        out.push_back(e.status);
        if (e.status == meta)
            out.push_back(e.type);
        if (e.status == meta || e.status == sysex || e.status == sysex_escape)
            vlq_put(out, static_cast<std::uint32_t>(e.data.size()));
        out.insert(out.end(), e.data.begin(), e.data.end());
        ended = e.status == meta && e.type == meta_end_of_track;
    }
    if (!ended)
        out.insert(out.end(), {0, meta, meta_end_of_track, 0});
    auto length = static_cast<std::uint32_t>(out.size() - start);
    for (int i = 0; i < 4; i++)
        out[start - 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
}

// A cursor over the file's bytes; each read is checked against the end of
// the part it reads from.
class reader {
public:
    explicit reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    [[noreturn]] void invalid(const char* what, std::size_t at) const
    {
        fail("%s(): invalid MIDI file: %s at byte %zu\n", "main", what, at);
    }

    std::size_t at() const { return at_; }

    std::uint8_t byte(std::size_t end, const char* what)
    {
        if (at_ >= end)
            invalid(what, at_);
        return bytes_[at_++];
    }

    std::uint32_t u32_be(std::size_t end, const char* what)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; i++)
            value = value << 8 | byte(end, what);
        return value;
    }

    std::uint32_t vlq(std::size_t end, const char* what)
    {
        std::size_t start = at_;
        std::uint32_t value = 0;
        for (int i = 0; i < max_vlq_bytes; i++) {
            std::uint8_t b = byte(end, what);
            value = value << 7 | (b & 0x7F);
            if ((b & 0x80) == 0)
                return value;
        }
        invalid("variable-length number of more than 4 bytes", start);
    }

    std::span<const std::uint8_t> take(std::size_t length, std::size_t end, const char* what)
    {
        if (length > end - at_)
            invalid(what, at_);
        std::span<const std::uint8_t> part = bytes_.subspan(at_, length);
        at_ += length;
        return part;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

track track_read(reader& in, std::size_t end)
{
    track events;
    events.reserve((end - in.at()) / 4);  // an event takes 4 bytes or so
    std::uint64_t now = 0;
    // The last channel status, 0 before any.  Meta events and sysex leave
    // it as it was, as most readers do: sequencers write files that rely on it.
    std::uint8_t running = 0;
    while (in.at() < end) {
        now += in.vlq(end, "delta time runs past the end of the track");
        std::size_t start = in.at();
        std::uint8_t status = in.byte(end, "event runs past the end of the track");
        event e{now, status, 0, {}};
        if (status < 0x80) {  // a data byte: the running status goes on
            if (running == 0)
                in.invalid("data byte where a status is needed", start);
            e.status = running;
            e.data.push_back(status);
            if (data_bytes(running) == 2)
                e.data.push_back(in.byte(end, "event runs past the end of the track"));
        } else if (status < sysex) {
            running = status;
            for (int i = 0; i < data_bytes(status); i++)
                e.data.push_back(in.byte(end, "event runs past the end of the track"));
        } else if (status == meta || status == sysex || status == sysex_escape) {
            if (status == meta)
                e.type = in.byte(end, "event runs past the end of the track");
            std::uint32_t length = in.vlq(end, "event runs past the end of the track");
            auto data = in.take(length, end, "event runs past the end of the track");
            e.data.assign(data.begin(), data.end());
        } else {
            in.invalid("system message in a track", start);
        }
        if (e.status < sysex)
            for (std::uint8_t b : e.data)
                if (b >= 0x80)
                    in.invalid("status byte inside a channel message", start);
        bool last = e.status == meta && e.type == meta_end_of_track;
        events.push_back(std::move(e));
        if (last)
            break;
    }
    return events;
}

}  // namespace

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
    reader in(bytes);
    const std::size_t end = bytes.size();
    auto id = in.take(4, end, "no MThd chunk");
    if (std::memcmp(id.data(), "MThd", 4) != 0)
        in.invalid("no MThd chunk", 0);
    std::uint32_t length = in.u32_be(end, "header chunk runs past the end");
    if (length < header_data_bytes)
        in.invalid("header chunk shorter than 6 bytes", 4);
    auto header = in.take(length, end, "header chunk runs past the end");
    file midi;
    midi.format = u16_read_be(&header[0]);
    unsigned track_count = u16_read_be(&header[2]);
    midi.division = u16_read_be(&header[4]);
    if (midi.format > 2)
        in.invalid("unknown format", 8);
    if ((midi.division & division_smpte) == 0 ? midi.division == 0 : (midi.division & 0xFF) == 0)
        in.invalid("division of 0 ticks", 12);

    while (midi.tracks.size() < track_count) {
        if (in.at() >= end)
            in.invalid("fewer track chunks than the header counts", in.at());
        std::size_t chunk = in.at();
        auto chunk_id = in.take(4, end, "chunk runs past the end");
        std::uint32_t chunk_length = in.u32_be(end, "chunk runs past the end");
        if (chunk_length > end - in.at())
            in.invalid("chunk runs past the end", chunk);
        std::size_t chunk_end = in.at() + chunk_length;
        if (std::memcmp(chunk_id.data(), "MTrk", 4) == 0)
            midi.tracks.push_back(track_read(in, chunk_end));
        in.take(chunk_end - in.at(), chunk_end, "chunk runs past the end");
    }
    return midi;
}

}  // namespace midi
