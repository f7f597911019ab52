// Bars and tempo in sndstudio: the tempo and meter an import tells of a
// MIDI file (POST /api/import), and the cases of the page's #tempo, #meter
// and note-value grid in tempo_cases.py, which holds what each expects.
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

// A case of tempo_cases.py, run on a game of this script as sound 1 (tone
// 1's notes at 0, 30 and 120, 30 ticks each, the grid's step; tone 2's at
// 0) and WORK/tempo.mid, the MIDI file of 100 a minute and 3 a bar.
void tempo_case(const std::string& name)
{
    temp_dir dir;
    script_game_write(dir, "tempo",
                      "tone\na, 254, 2, 30\na, 200, 2, 30\na, 1, 15, 60\na, 300, 2, 30\ntone\na, 320, 3, 30\n");
    file_write(dir / "tempo.mid", midi_of({tempo_event(0, 600000) + meter_event(0, 3, 2) + two_notes}));
    studio s(dir);
    browser_case("tempo_cases.py", {CHROMIUM, dir.path().string(), name, s.origin + "/?t=" + s.token, SNDGAME},
                 dir.path());
}

TEST(SndstudioTempo, TheTempoAndMeterSetTheBarsTheRulerNumbersAndAreKeptWithTheSound)
{
    tempo_case("bars");
}

TEST(SndstudioTempo, ANoteDraggedOnANoteValueGridLandsOnItsLines)
{
    tempo_case("drag");
}

TEST(SndstudioTempo, AnImportedMidiFilePlacesItsTempoAndMeter)
{
    tempo_case("import");
}

}  // namespace
