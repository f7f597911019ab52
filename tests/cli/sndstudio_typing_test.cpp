// Notes typed on sndstudio's page in headless chromium, driven by
// typing_cases.py (Debian's python3-selenium and chromium-driver): from
// the computer's keys (the cursor advancing by the grid's step, a rest,
// Backspace taking back), quantized by the button and by Shift+Q with the
// keys on, refused out of the lane's reach, from a MIDI keyboard (a
// stand-in of the Web MIDI API), and a field's value refused; each ended by
// a save after which the game holds exactly the notes the page shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "format/sound_format.h"
#include "tests/cli/studio_client.h"
#include "tests/support/files.h"
#include "tests/support/game_builder.h"
#include "tests/support/tool.h"

namespace {

using nlohmann::json;
using namespace studio_test;

// Sound 1, 240 ticks long (its view fitted to them), most notes 30 ticks
// (the grid's step), and the notes of it that sound, each [channel, start,
// ticks, pitch]: a tone's count, the noise's low three bits.
const std::string typing_script = "tone\na, 254, 2, 30\na, 200, 2, 30\ntone\na, 300, 4, 30\n"
                                  "tone\na, 400, 4, 240\nnoise\nw, 2, 3, 30\n";
const json typing_notes = json::parse("[[1, 0, 30, 254], [1, 30, 30, 200], [2, 0, 30, 300], [3, 0, 240, 400], "
                                      "[4, 0, 30, 6]]");

// The counts of equal-tempered keys: round(111860 / hertz).
constexpr int C4 = 428, D4 = 381, E4 = 339;

// The sound's notes with tone 2's added ([start, ticks, count] each), in order.
json with_tone_two(const std::vector<std::vector<int>>& added)
{
    json notes = typing_notes;
    for (const auto& n : added)
        notes.push_back({2, n[0], n[1], n[2]});
    std::sort(notes.begin(), notes.end());
    return notes;
}

// What typing_cases.py saw of a scenario, run on a game of the sound as
// sound 1 (empty where it failed); checked here: nothing severe logged,
// and the game holding the notes the page shows at the end.
json typing_driven(const std::string& scenario)
{
    temp_dir dir;
    script_game_write(dir, "typing", typing_script);
    studio s(dir);
    json seen = script_seen("typing_cases.py", {CHROMIUM, dir.path().string(), scenario, s.origin + "/?t=" + s.token,
                                                SNDGAME},
                            dir.path());
    if (seen.empty())
        return seen;
    EXPECT_EQ(seen["severe"], json::array());
    const json &shown = seen["shown"], &saved = seen["saved"];
    EXPECT_EQ(shown.size(), saved.size()) << "shown " << shown << "\nsaved " << saved;
    for (std::size_t i = 0; i < std::min(shown.size(), saved.size()); i++)
        EXPECT_EQ(json({shown[i][0], shown[i][1], shown[i][2]}), json({saved[i][0], saved[i][1], saved[i][2]}))
            << "saved " << saved[i] << ", shown " << shown[i];
    return seen;
}

TEST(SndstudioTyping, ATypedNoteLastsToTheGridsNextLineWhereTheCursorGoes)
{
    json seen = typing_driven("advance");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["cursors"], json::parse("[65, 90, 120]"));
    EXPECT_EQ(seen["saved"], with_tone_two({{65, 25, C4}, {90, 30, D4}}));  // from 65, off the grid, to line 90
}

TEST(SndstudioTyping, TheRestKeyMovesTheCursorAStepWithoutANote)
{
    json seen = typing_driven("rest");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["cursors"], json::parse("[60, 90, 120, 150]"));
    EXPECT_EQ(seen["saved"], with_tone_two({{60, 30, C4}, {120, 30, D4}}));
}

TEST(SndstudioTyping, BackspaceTakesBackTheLastNoteAndRestTypedAndTheCursorWithThem)
{
    json seen = typing_driven("backspace");
    ASSERT_FALSE(seen.empty());
    // Z . X, then Backspace takes X back and the rest, and C types E4 after Z.
    EXPECT_EQ(seen["cursors"], json::parse("[60, 90, 120, 150, 120, 90, 120]"));
    EXPECT_EQ(seen["saved"], with_tone_two({{60, 30, C4}, {90, 30, E4}}));
}

TEST(SndstudioTyping, TheQuantizeButtonAndShiftQWithTheKeysOnPutTheNoteOnTheGrid)
{
    json seen = typing_driven("quantize");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["quantized"], json::parse("[[[1, 31, 30]], [[1, 30, 30]], [[1, 31, 30]], [[1, 30, 30]]]"));
    EXPECT_EQ(seen["notes"], typing_notes.size());  // Shift+Q typed no note
    EXPECT_EQ(seen["saved"], typing_notes);
}

TEST(SndstudioTyping, AKeyBelowTheLanesReachIsRefusedWithTheLanesRange)
{
    json seen = typing_driven("reach");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["message"],
              "C1 (32.7 Hz) is below tone 2's reach: it plays from A2 (count 1023, 109.3 Hz) to A12 (count 1, 111860.0 Hz)");
    EXPECT_EQ(seen["cursor"], 60);
    EXPECT_EQ(seen["unchanged"], true);
    EXPECT_EQ(seen["saved"], typing_notes);
}

TEST(SndstudioTyping, AMidiKeyboardsKeysPlaceNotesAtTheCursorAsLongAsTheyAreHeld)
{
    json seen = typing_driven("midi");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["said"], "MIDI keys from stand-in keyboard");
    EXPECT_EQ(seen["pressed"], "true");
    // C4 held 1 s (60 ticks); E4 200 ms, 12 ticks: a step at least.
    EXPECT_EQ(seen["cursor"], 150);
    EXPECT_EQ(seen["saved"], with_tone_two({{60, 60, C4}, {120, 30, E4}}));
}

TEST(SndstudioTyping, MidiRefusedByTheBrowserOrMissingIsSaidAndTheButtonStaysOff)
{
    for (const auto& [scenario, said] :
         {std::pair{"refused", "no MIDI: the browser refused MIDI access (NotAllowedError: no keyboard for tests)"},
          std::pair{"missing", "no MIDI: this browser has no Web MIDI (navigator.requestMIDIAccess)"}}) {
        SCOPED_TRACE(scenario);
        json seen = typing_driven(scenario);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen["said"], said);
        EXPECT_EQ(seen["pressed"], "false");
        EXPECT_EQ(seen["saved"], typing_notes);
    }
}

TEST(SndstudioTyping, ARefusedFieldValueSaysWhyAndTheRangeAndChangesNothing)
{
    json seen = typing_driven("field");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["said"], json({"ticks 70000 refused: too high (ticks: 1 to 65,534)",
                                  "att 16 refused: too high (att: 0 to 15)", "grid 0 refused: too low (grid: 1 to 60)"}));
    EXPECT_EQ(json({seen["ticks"], seen["att"], seen["grid"]}), json({"30", "2", "30"}));  // shown again as they hold
    EXPECT_EQ(seen["saved"], typing_notes);
}

}  // namespace
