// Bars and tempo in sndstudio: the tempo and meter an import tells of a
// MIDI file (POST /api/import), and the page's #tempo, #meter and note
// value grid in headless chromium, driven by tempo_drive.py (Debian's
// python3-selenium and chromium-driver), each ended by a save checked
// through sndgame -x.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/cli/studio_client.h"
#include "tests/support/files.h"
#include "tests/support/game_builder.h"
#include "tests/support/tool.h"

namespace {

using nlohmann::json;
using namespace studio_test;

std::string be32(std::size_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A MIDI file of format 0 (one track) or 1 of the tracks given, each its
// events (a delta time of one byte, then the event), 96 ticks a quarter.
std::string midi_of(const std::vector<std::string>& tracks)
{
    std::string file = std::string("MThd\0\0\0\6\0", 9) + static_cast<char>(tracks.size() > 1) + '\0' +
                       static_cast<char>(tracks.size()) + std::string("\0\x60", 2);
    for (const std::string& events : tracks) {
        std::string track = events + std::string("\x00\xFF\x2F\x00", 4);
        file += "MTrk" + be32(track.size()) + track;
    }
    return file;
}

// A tempo event (microseconds a quarter) and a time signature (n over 2^d).
std::string tempo_event(int delta, std::uint32_t us)
{
    return std::string{static_cast<char>(delta), '\xFF', '\x51', '\x03', static_cast<char>(us >> 16),
                       static_cast<char>(us >> 8), static_cast<char>(us)};
}
std::string meter_event(int delta, int n, int d)
{
    return std::string{static_cast<char>(delta), '\xFF', '\x58', '\x04', static_cast<char>(n), static_cast<char>(d),
                       '\x18', '\x08'};
}
// C5 then E5, a quarter each.
const std::string two_notes = std::string("\x00\x90\x48\x64\x60\x80\x48\x40\x00\x90\x4C\x64\x60\x80\x4C\x40", 16);

TEST(SndstudioTempo, AnImportTellsTheMidiFilesFirstTempoAndMeter)
{
    temp_dir dir;
    game_lay(dir);
    studio s(dir);
    struct example {
        const char* what;
        std::string file;
        json tempo, meter;
    };
    const std::vector<example> examples = {
        {"none: 120 a minute, 4 a bar", midi_of({two_notes}), 120.0, 4},
        {"the first of each", midi_of({tempo_event(0, 600000) + meter_event(0, 3, 2) + two_notes +
                                       tempo_event(0, 500000) + meter_event(0, 6, 3)}),
         100.0, 3},
        {"the first in time of any track, the earlier track's at a tie",
         midi_of({tempo_event(0x60, 500000) + meter_event(0, 7, 3) + two_notes,
                  tempo_event(0, 750000) + meter_event(0x60, 5, 2)}),
         80.0, 7},
        {"a tempo of a fraction", midi_of({tempo_event(0, 461538) + two_notes}), 60e6 / 461538, 4},
    };
    for (const example& e : examples) {
        SCOPED_TRACE(e.what);
        httplib::Result r = s.send("POST", "/api/import", e.file);
        ASSERT_EQ(r->status, 200) << r->body;
        json reply = json::parse(r->body);
        EXPECT_DOUBLE_EQ(reply["tempo"].get<double>(), e.tempo.get<double>());
        EXPECT_EQ(reply["meter"], e.meter);
        int sounding = 0;  // the file's two notes, whatever the tempo
        for (const json& note : reply["sound"]["channels"][0])
            sounding += note["att"] != 15;
        EXPECT_EQ(sounding, 2) << reply;
    }
    tool_result vgm = tool_run(SNDRENDER, {"-i", EXAMPLES "/scale.ass", "-o", "scale.vgm"}, dir.path().string());
    ASSERT_EQ(vgm.status, 0) << vgm.out;
    httplib::Result r = s.send("POST", "/api/import", file_read(dir / "scale.vgm"));
    ASSERT_EQ(r->status, 200) << r->body;
    json reply = json::parse(r->body);
    EXPECT_EQ(reply["tempo"], nullptr);
    EXPECT_EQ(reply["meter"], nullptr);
}

// Sound 1 of the game the page edits: tone 1's notes at 0, 30 and 120,
// 30 ticks each (the grid's step), tone 2's at 0.
const std::string tempo_script = "tone\na, 254, 2, 30\na, 200, 2, 30\na, 1, 15, 60\na, 300, 2, 30\n"
                                 "tone\na, 320, 3, 30\n";
const json tempo_notes = json::parse("[[1, 0, 30, 254], [1, 30, 30, 200], [1, 120, 30, 300], [2, 0, 30, 320]]");

// What tempo_drive.py saw of a scenario, run on a game of tempo_script
// as sound 1 (empty where it failed), WORK/tempo.mid the MIDI file of 100
// a minute and 3 a bar; checked here: nothing severe logged.
json tempo_driven(const std::string& scenario)
{
    temp_dir dir;
    script_game_write(dir, "tempo", tempo_script);
    file_write(dir / "tempo.mid", midi_of({tempo_event(0, 600000) + meter_event(0, 3, 2) + two_notes}));
    studio s(dir);
    json seen = script_seen("tempo_drive.py",
                            {CHROMIUM, dir.path().string(), scenario, s.origin + "/?t=" + s.token, SNDGAME}, dir.path());
    if (!seen.empty()) {
        EXPECT_EQ(seen["severe"], json::array());
    }
    return seen;
}

TEST(SndstudioTempo, TheTempoAndMeterSetTheBarsTheRulerNumbersAndAreKeptWithTheSound)
{
    json seen = tempo_driven("bars");
    ASSERT_FALSE(seen.empty());
    // A step of 30 ticks taken as a beat: 120 a minute.
    EXPECT_EQ(seen["opened"], json::parse(R"(["120", "4", "1/4", "30"])"));
    // 90 a minute, 3 a bar: 40 ticks a beat, 120 a bar.
    EXPECT_EQ(seen["labels"], json::parse(R"([[0, "1"], [120, "2"], [240, "3"]])"));
    EXPECT_EQ(seen["bar_lines"], json::parse("[0, 120, 240]"));
    EXPECT_EQ(seen["readout"], "bar 2 beat 2 \u00b7 2.67 s");
    EXPECT_EQ(seen["refused"], json::parse(R"j(["tempo 1000 refused: too high (tempo: 20 to 400)", "90"])j"));
    EXPECT_EQ(seen["reloaded"], json::parse(R"(["90", "3", "1/4"])"));
    EXPECT_EQ(seen["number"], 1);
    EXPECT_EQ(seen["saved"], tempo_notes);  // the tempo is the page's, not the sound's
}

TEST(SndstudioTempo, ANoteDraggedOnANoteValueGridLandsOnItsLines)
{
    json seen = tempo_driven("drag");
    ASSERT_FALSE(seen.empty());
    // 1/16 at 130 a minute: a step of 6.92 ticks, each line on its nearest tick.
    EXPECT_EQ(seen["lines"], json::parse("[0, 7, 14, 21, 28, 35, 42, 48, 55]"));
    // From 30, 20 ticks later: 50, whose nearest line is 48.
    EXPECT_EQ(seen["moved"], json::parse("[[1, 48, 30]]"));
    EXPECT_EQ(seen["saved"], json::parse("[[1, 0, 30, 254], [1, 48, 30, 200], [1, 120, 30, 300], [2, 0, 30, 320]]"));
}

TEST(SndstudioTempo, AnImportedMidiFilePlacesItsTempoAndMeter)
{
    json seen = tempo_driven("import");
    ASSERT_FALSE(seen.empty());
    // 100 a minute, 3 a bar: 36 ticks a beat, 108 a bar.
    EXPECT_EQ(seen["fields"][0], "100");
    EXPECT_EQ(seen["fields"][1], "3");
    EXPECT_EQ(seen["labels"], json::parse(R"([[0, "1"], [108, "2"]])"));
    // Kept with the sound it was saved as; sound 1 keeps its own guess.
    EXPECT_EQ(seen["reopened"], json::parse(R"([["120", "4"], ["100", "3"]])"));
    EXPECT_NE(seen["number"], 1);
    // Its two quarters, 36 ticks each, E5 above C5.
    const json& saved = seen["saved"];
    ASSERT_EQ(saved.size(), 2u) << saved;
    EXPECT_EQ(json({saved[0][0], saved[0][1], saved[0][2], saved[1][0], saved[1][1], saved[1][2]}),
              json::parse("[1, 0, 36, 1, 36, 36]"));
    EXPECT_LT(saved[1][3], saved[0][3]);
}

}  // namespace
