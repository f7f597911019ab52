// The MIDI file reader and writer: hand-made bytes read as they mean,
// what is written read back the same, and broken files refused with
// what is wrong and where.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/error.h"
#include "lib/midi_file.h"
#include "sndrender/midi_export.h"

namespace {

using bytes = std::vector<std::uint8_t>;

// Builds one chunk: the four characters of the id, the data's length in four bytes, then the data.
// The length is taken from the data, so a case that needs a wrong length has to spell its bytes
// out by hand.
bytes chunk(const char* id, const bytes& data)
{
    bytes out;
    auto n = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<std::uint8_t>(id[i]));
    // The length goes high byte first: 3 bytes of data give 0, 0, 0, 3.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(n >> shift));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A 14-byte header chunk. The format and the track count have a fixed 0 as their high byte, so
// both must stay below 256; the division is split over two bytes, 96 becoming 0x00 0x60.
bytes header(int format, int tracks, int division)
{
    return chunk("MThd", {0, static_cast<std::uint8_t>(format), 0, static_cast<std::uint8_t>(tracks),
                          static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)});
}

// Puts the parts end to end in the order given, which is what lets the error cases below count on
// fixed byte positions.
bytes join(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// "tick status type data..." an event a line.
std::string events_of(const midi::track& track)
{
    // Numbers are in decimal, so status 0x90 shows as 144 and a meta event as 255 followed by its
    // type. An event without data ends after the type, as "128 255 1" does.
    std::string text;
    for (const auto& e : track) {
        text += std::to_string(e.tick) + " " + std::to_string(e.status) + " " + std::to_string(e.type);
        for (auto b : e.data)
            text += " " + std::to_string(b);
        text += "\n";
    }
    return text;
}

TEST(MidiFile, RunningStatusSysexAndForeignChunks)
{
    // Deltas carry seven bits a byte: 0x81 0x00 is 1 x 128 + 0 = 128, and 0x83 0xFF 0x7F is 3 x
    // 16384 + 127 x 128 + 127 = 65535. Ticks add up from there: 0, 128, 128 + 16 = 144, and 144 +
    // 65535 = 65679 for the end of the track.
    bytes track = {0x00, 0x90, 60, 100,        // note on
                   0x81, 0x00, 60, 0,          // delta 128, running status: velocity 0
                   0x00, 0xF0, 0x02, 1, 2,     // sysex of 2 bytes
                   0x00, 0xFF, 0x01, 0x00,     // empty text
                   0x10, 62, 90,               // running status goes on after them
                   0x00, 0xC1, 5,              // one data byte
                   0x83, 0xFF, 0x7F, 0xFF, 0x2F, 0x00};  // a long delta, end of track
    // The XFIH chunk stands between the header and the track and the header counts one track, so
    // the reader has to step over it without taking it for that track.
    midi::file read = midi::file_read(join({header(0, 1, 96), chunk("XFIH", {1, 2, 3}), chunk("MTrk", track)}));
    EXPECT_EQ(read.format, 0);
    EXPECT_EQ(read.division, 96);
    ASSERT_EQ(read.tracks.size(), 1u);
    EXPECT_EQ(events_of(read.tracks[0]), "0 144 0 60 100\n"
                                         "128 144 0 60 0\n"
                                         "128 240 0 1 2\n"
                                         "128 255 1\n"
                                         "144 144 0 62 90\n"
                                         "144 193 0 5\n"
                                         "65679 255 47\n");

    // Written again (no running status) and read, the same events.
    midi::file again = midi::file_read(midi::file_write(read));
    EXPECT_EQ(events_of(again.tracks[0]), events_of(read.tracks[0]));
}

TEST(MidiFile, TheSoundExportReadsBackAtSixteenTicksASoundTick)
{
    // A sound tick is 16 MIDI ticks: the first note ends at 30 x 16 = 480, the silent one of 12
    // ticks leaves a gap to 42 x 16 = 672, and the last ends at 60 x 16 = 960. Count 254 is 111860
    // / 254 = 440 Hz, key 69; count 226 is 495 Hz, nearest to key 71.
    sound::sound_object object{};
    object[0].notes = {{30, 254, 5, false}, {12, 254, 15, false}, {18, 226, 0, false}};
    object[3].notes = {{60, 3, 0, true}};
    int held = 0;
    midi::file read = midi::file_read(midi::file_write(sndrender::midi_export(object, 0xF, "x", held)));
    ASSERT_EQ(read.tracks.size(), 3u);
    std::string ons;
    for (const auto& track : read.tracks)
        for (const auto& e : track)
            if ((e.status & 0xF0) == 0x90 || (e.status & 0xF0) == 0x80)
                ons += std::to_string(e.tick) + " " + std::to_string(e.status) + " " + std::to_string(e.data[0]) + "\n";
    // Statuses 144 and 128 are on and off on the first MIDI channel, 153 and 137 on the tenth,
    // where the noise goes. Attenuation 15 gives no pair at all, and one of the three tracks adds
    // nothing to this text.
    EXPECT_EQ(ons, "0 144 69\n480 128 69\n672 144 71\n960 128 71\n0 153 39\n960 137 39\n");
}

TEST(MidiFile, BrokenFilesAreRefusedSayingWhatAndWhere)
{
    // A whole track holding just its end, so that in the case using it the division is the one
    // thing wrong.
    const bytes end = {0x00, 0xFF, 0x2F, 0x00};
    struct broken {
        std::string label;
        bytes file;
        std::string message;
    };
    // Positions count from the start of the file. The header chunk takes bytes 0 to 13 with its
    // division at 12, the track chunk starts at 14 and its data at 22. So a track of 0x00, 60, 100
    // has its delta at 22 and the misplaced data byte at 23.
    const std::vector<broken> cases = {
        {"empty", {}, "no MThd chunk at byte 0"},
        {"not MIDI", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0}, "no MThd chunk at byte 0"},
        {"short header", chunk("MThd", {0, 0, 0, 1}), "header chunk shorter than 6 bytes at byte 4"},
        {"header past the end", bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, "header chunk runs past the end at byte 8"},
        {"no track", header(0, 1, 96), "fewer track chunks than the header counts at byte 14"},
        {"track past the end", join({header(0, 1, 96), bytes{'M', 'T', 'r', 'k', 0, 0, 0, 9, 0, 0xFF}}),
         "chunk runs past the end at byte 14"},
        {"event past the track", join({header(0, 1, 96), chunk("MTrk", {0x00, 0x90, 60})}),
         "event runs past the end of the track at byte 24"},
        {"long number", join({header(0, 1, 96), chunk("MTrk", {0x81, 0x81, 0x81, 0x81, 0x00})}),
         "variable-length number of more than 4 bytes at byte 22"},
        {"data first", join({header(0, 1, 96), chunk("MTrk", {0x00, 60, 100})}),
         "data byte where a status is needed at byte 23"},
        {"meta past the track", join({header(0, 1, 96), chunk("MTrk", {0x00, 0xFF, 0x03, 0x10, 'a'})}),
         "event runs past the end of the track at byte 26"},
        {"zero division", join({header(1, 1, 0), chunk("MTrk", end)}), "division of 0 ticks at byte 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The message is checked as printed, so the capture has to start before the read.
        // EXPECT_THROW lets the test go on after a failure, and the capture is therefore ended
        // before the next case starts another.
        testing::internal::CaptureStdout();
        EXPECT_THROW(midi::file_read(c.file), run_error);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "main(): invalid MIDI file: " + c.message + "\n");
    }
}

}  // namespace
