// The piano roll of sndstudio's page in headless chromium, driven by
// roll_cases.py (Debian's python3-selenium and chromium-driver): a way of
// editing a sound a test, each ended by a save, after which the game holds
// exactly the notes the roll shows, on the rows it shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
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

// Sound 1 of the game the roll edits, and the notes of it that sound, each
// [channel, start, ticks, pitch]: a tone's count, the noise's low three
// bits (4 for white, and the rate).  Most notes last 30 ticks: the grid's
// step.  Count 98 a semitone up falls at count 92.4997, which rounds to
// 92, though its pitch lies nearer count 93's.
const std::string roll_script = "tone\na, 254, 2, 30\na, 200, 2, 30\na, 254, 15, 30\na, 98, 2, 30\n"
                                "tone\na, 300, 15, 30\na, 300, 3, 30\na, 320, 3, 30\n"
                                "tone\na, 400, 4, 60\n"
                                "noise\nw, 2, 3, 40\n";
const json roll_notes = json::parse(R"([[1, 0, 30, 254], [1, 30, 30, 200], [1, 90, 30, 98], [2, 30, 30, 300],
                                        [2, 60, 30, 320], [3, 0, 60, 400], [4, 0, 40, 6]])");

// The key (in MIDI's numbering) nearest in cents a count's pitch, frequency_constant
// / count Hz, found by trying each key's equal-tempered pitch from A4 = 440 Hz.
int key_of(int count)
{
    const double hz = sound::frequency_constant / count;
    auto cents_off = [hz](int key) { return std::abs(1200 * std::log2(hz / (440 * std::exp2((key - 69) / 12.0)))); };
    int best = 0;
    for (int key = 1; key < 256; key++)
        if (cents_off(key) < cents_off(best))
            best = key;
    return best;
}

// The counts of equal-tempered keys: round(111860 / hertz).
constexpr int C4 = 428, Db4 = 404, D4 = 381, E4 = 339, F4 = 320, C5 = 214;

// The count whose pitch lies nearest (ties: the smaller count) to count's
// times 2^(semitones / 12).
int transposed(int count, int semitones)
{
    const double hz = sound::frequency_constant / count * std::pow(2.0, semitones / 12.0);
    int best = 1;
    for (int n = 2; n <= static_cast<int>(sound::count_mask); n++)
        if (std::abs(sound::frequency_constant / n - hz) < std::abs(sound::frequency_constant / best - hz))
            best = n;
    return best;
}

// The noise lane's row of a noise note's low bits: the white rates, then
// the periodic ones.
int noise_row(int bits)
{
    const int rates = sound::noise_setting_mask + 1;
    return (bits & sound::noise_white ? 0 : rates) + (bits & sound::noise_setting_mask);
}

// The roll's notes less those that start where one of gone ([channel,
// start, ...]) does, with added, in order.
json roll_notes_with(const json& gone, const std::vector<std::vector<int>>& added)
{
    json notes = json::array();
    for (const json& n : roll_notes)
        if (std::none_of(gone.begin(), gone.end(), [&n](const json& g) { return g[0] == n[0] && g[1] == n[1]; }))
            notes.push_back(n);
    for (const auto& n : added)
        notes.push_back(n);
    std::sort(notes.begin(), notes.end());
    return notes;
}

// [channel, start, ticks] of the roll's notes of channels that sound
// somewhere from tick from to tick to.
json touching(std::initializer_list<int> channels, int from, int to)
{
    json notes = json::array();
    for (const json& n : roll_notes) {
        int start = n[1], ticks = n[2];
        if (std::find(channels.begin(), channels.end(), n[0].get<int>()) != channels.end() && start < to &&
            start + ticks > from)
            notes.push_back({n[0], n[1], n[2]});
    }
    return notes;
}

// What roll_cases.py saw of a scenario, run on a game of the roll's sound
// as sound 1 (empty where it failed); checked here: nothing severe logged,
// and the game holding what the roll shows at the end.
json roll_driven(const std::string& scenario)
{
    temp_dir dir;
    script_game_write(dir, "roll", roll_script);
    studio s(dir);
    json seen = script_seen(
        "roll_cases.py", {CHROMIUM, dir.path().string(), scenario, s.origin + "/?t=" + s.token, SNDGAME}, dir.path());
    if (seen.empty())
        return seen;
    EXPECT_EQ(seen["severe"], json::array());
    const json &shown = seen["shown"], &saved = seen["saved"];
    EXPECT_EQ(shown.size(), saved.size()) << "shown " << shown << "\nsaved " << saved;
    for (std::size_t i = 0; i < std::min(shown.size(), saved.size()); i++) {
        SCOPED_TRACE("saved " + saved[i].dump() + ", shown " + shown[i].dump());
        const int channel = saved[i][0], pitch = saved[i][3];
        EXPECT_EQ(json({shown[i][0], shown[i][1], shown[i][2]}), json({saved[i][0], saved[i][1], saved[i][2]}));
        EXPECT_EQ(shown[i][3], channel == sound::noise_channel ? noise_row(pitch) : key_of(pitch));
    }
    return seen;
}

TEST(SndstudioRoll, ACtrlDragSelectsWhatItsRectangleTouchesInEveryLaneItCrossesAndShiftAddsToIt)
{
    json seen = roll_driven("select");
    ASSERT_FALSE(seen.empty());
    ASSERT_EQ(seen["selected"].size(), 2u);
    // Tone 1's and 2's rows over ticks 35 to 95, then with Ctrl+Shift tone
    // 3's and the noise's over ticks 5 to 10.
    const json first = touching({1, 2}, 35, 95);
    json both = touching({3, 4}, 5, 10);
    both.insert(both.end(), first.begin(), first.end());
    std::sort(both.begin(), both.end());
    EXPECT_EQ(seen["selected"][0], first);
    EXPECT_EQ(seen["selected"][1], both);
    EXPECT_EQ(seen["saved"], roll_notes_with(both, {}));  // Delete left the one note never selected
}

TEST(SndstudioRoll, ADragFromTheRulerSetsTheCursorAndSelectsAndOneAlongItSelectsInEveryLane)
{
    json seen = roll_driven("ruler");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["cursor"], 30);  // the grid's line nearest the press
    ASSERT_EQ(seen["selected"].size(), 2u);
    // Down to tone 2's bottom row over ticks 35 to 95, then with Shift
    // along the ruler over ticks 5 to 10: every lane's notes there.
    const json first = touching({1, 2}, 35, 95);
    json both = touching({1, 2, 3, 4}, 5, 10);
    both.insert(both.end(), first.begin(), first.end());
    std::sort(both.begin(), both.end());
    both.erase(std::unique(both.begin(), both.end()), both.end());
    EXPECT_EQ(seen["selected"][0], first);
    EXPECT_EQ(seen["selected"][1], both);
    EXPECT_EQ(seen["saved"], roll_notes_with(both, {}));
}

TEST(SndstudioRoll, ADragInAnEmptyStretchDrawsOneNoteGrowingFromThePressToTheReleaseAsOneUndoStep)
{
    json seen = roll_driven("draw");
    ASSERT_FALSE(seen.empty());
    // Pressed at 65 (the step from 60), on to 88, then 112: to the grid's
    // line nearest the pointer, a step at least, on the row pressed.
    EXPECT_EQ(seen["growing"], json::parse("[[[3, 0, 60], [3, 60, 30]], [[3, 0, 60], [3, 60, 60]]]"));
    EXPECT_EQ(seen["drawn"], json::parse("[[3, 0, 60], [3, 60, 60]]"));
    EXPECT_EQ(seen["undone"], json::parse("[[3, 0, 60]]"));
    EXPECT_EQ(seen["saved"], roll_notes_with(json::array(), {{3, 60, 60, E4}}));
}

TEST(SndstudioRoll, AShiftDragDrawsANoteFromTheTickPressedToTheTickReleased)
{
    json seen = roll_driven("shift_draw");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["saved"], roll_notes_with(json::array(), {{1, 62, 23, C5}}));
}

TEST(SndstudioRoll, AClickInAnEmptyStretchAddsANoteOneGridStepLongNotAsLongAsTheLastSet)
{
    json seen = roll_driven("click");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["added"], json::parse("[[3, 90, 30]]"));  // the step the click fell in, not 45 ticks
    EXPECT_EQ(seen["saved"], roll_notes_with(json::parse("[[3, 0]]"), {{3, 0, 45, 400}, {3, 90, 30, E4}}));
}

TEST(SndstudioRoll, TwoTouchingNotesOfOnePitchAreDrawnAPxApartAtEveryZoom)
{
    json seen = roll_driven("touching");
    ASSERT_FALSE(seen.empty());
    const json& gaps = seen["gaps"];
    ASSERT_EQ(gaps.size(), 3u);
    for (std::size_t k = 0; k < gaps.size(); k++) {
        SCOPED_TRACE(gaps[k].dump());
        if (k > 0) {
            EXPECT_GT(gaps[k][0].get<double>(), gaps[k - 1][0].get<double>());  // zoomed in
        }
        EXPECT_GE(gaps[k][1].get<double>(), 1 - 1e-3);                          // one pitch: a px apart
        EXPECT_NEAR(gaps[k][2].get<double>(), 0, 1e-3);                          // two pitches: touching
    }
    EXPECT_EQ(seen["saved"], roll_notes_with(json::array(), {{3, 60, 30, E4}, {3, 90, 30, E4}}));
}

TEST(SndstudioRoll, ClicksAfterANoteSetToAttenuation15AddNotesThatSound)
{
    json seen = roll_driven("att15");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["att"], json::parse("[4, 4]"));  // as a new note is, not the 15 that took the note away
    EXPECT_EQ(seen["saved"],
              roll_notes_with(json::parse("[[2, 30]]"), {{2, 30, 30, F4}, {2, 90, 30, F4}}));
}

TEST(SndstudioRoll, AClickOnTheRollOrTheRulerTakesTheKeysFromAField)
{
    json seen = roll_driven("fields");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["focus"], json::parse(R"(["BODY", "BODY"])"));
    EXPECT_EQ(seen["saved"], roll_notes_with(json::parse("[[1, 90], [2, 60]]"), {}));  // Delete went to the page
}

TEST(SndstudioRoll, ADraggedNoteMovesTheWholeSelectionByTheSameStepsAndRows)
{
    json seen = roll_driven("move");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["step"], 30);
    // A step later, the tone notes two semitones up, the noise on its row;
    // tone 2's note at 60, under its moved one, gone.
    EXPECT_EQ(seen["selected"], json::parse("[[1, 60, 30], [2, 60, 30], [4, 30, 40]]"));
    EXPECT_EQ(seen["saved"], roll_notes_with(json::parse("[[1, 30], [2, 30], [2, 60], [4, 0]]"),
                                             {{1, 60, 30, transposed(200, 2)}, {2, 60, 30, transposed(300, 2)},
                                              {4, 30, 40, 6}}));
}

TEST(SndstudioRoll, TheArrowsTransposeBySemitonesAndOctavesToTheNearestCount)
{
    json seen = roll_driven("transpose");
    ASSERT_FALSE(seen.empty());
    const int up = transposed(200, 1), down = transposed(up, -1), octave_up = transposed(down, 12),
              octave_down = transposed(octave_up, -12);
    EXPECT_EQ(seen["counts"], json({up, down, octave_up, octave_down}));
    // Then every note a semitone up; the noise keeps its kind and rate.
    json want = json::array();
    for (json n : roll_notes) {
        if (n[0] != sound::noise_channel)
            n[3] = transposed(n[0] == 1 && n[1] == 30 ? octave_down : n[3].get<int>(), 1);
        want.push_back(n);
    }
    EXPECT_EQ(seen["saved"], want);
}

TEST(SndstudioRoll, APasteLaysTheCopiedNotesAtTheCursorEachInItsOwnChannel)
{
    json seen = roll_driven("paste");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["cursor"], 90);  // the step of the grid nearest the click
    // Tone 1's at 30 and tone 2's at 60 copied: 30 ticks apart from the
    // cursor on, tone 1's note at 90 replaced.
    EXPECT_EQ(seen["selected"], json::parse("[[1, 90, 30], [2, 120, 30]]"));
    EXPECT_EQ(seen["saved"], roll_notes_with(json::parse("[[1, 90]]"), {{1, 90, 30, 200}, {2, 120, 30, 320}}));
}

TEST(SndstudioRoll, ANoteDraggedIntoAnotherToneLaneGoesToItsChannel)
{
    json seen = roll_driven("lane");
    ASSERT_FALSE(seen.empty());
    ASSERT_EQ(key_of(254), 69);  // the row it is dropped on: its own pitch
    EXPECT_EQ(seen["saved"], roll_notes_with(json::parse("[[1, 0]]"), {{2, 0, 30, 254}}));
}

TEST(SndstudioRoll, EveryZoomDrawsEveryNoteAtOneScaleAndFitShowsTheWholeSound)
{
    json seen = roll_driven("zoom");
    ASSERT_FALSE(seen.empty());
    const json& drawn = seen["scales"];
    ASSERT_EQ(drawn.size(), 5u);
    std::vector<double> px;  // px a tick: opened, after Ctrl+wheel, +, - and Fit
    for (std::size_t k = 0; k < drawn.size(); k++) {
        SCOPED_TRACE(k);
        const json& rects = drawn[k];
        ASSERT_EQ(rects.size(), roll_notes.size());
        const double scale = rects[0][3].get<double>() / rects[0][1].get<double>();
        for (const json& r : rects) {  // as drawn, to the browser's single floats
            EXPECT_NEAR(r[2].get<double>(), r[0].get<double>() * scale, 1e-3) << r;
            EXPECT_NEAR(r[3].get<double>(), r[1].get<double>() * scale, 1e-3) << r;
        }
        px.push_back(scale);
    }
    EXPECT_GT(px[1], px[0]);
    EXPECT_GT(px[2], px[1]);
    EXPECT_NEAR(px[3], px[1], 1e-5);  // - undoes +
    EXPECT_NEAR(px[4], px[0], 1e-5);  // opened fitted, as Fit fits
    EXPECT_NEAR(px[4] * 120, seen["view_px"].get<double>(), 1e-3);  // the sound's 120 ticks fill the view
    EXPECT_EQ(seen["saved"], roll_notes);
}

TEST(SndstudioRoll, TheKeysPlayedAsAPianoTypeNotesAtTheCursorAndQQuantizesWithTheKeysOff)
{
    json seen = roll_driven("typed");
    ASSERT_FALSE(seen.empty());
    // The click's nearest grid step, then a step a note.
    EXPECT_EQ(seen["cursors"], json::parse("[60, 90, 120, 150, 180]"));
    EXPECT_EQ(seen["quantized"], json::parse("[[[3, 151, 30]], [[3, 150, 30]]]"));
    // Z S X Q: C4, C#4, D4 and C5 in tone 3, the lane of the note clicked.
    EXPECT_EQ(seen["saved"], roll_notes_with(json::array(), {{3, 60, 30, C4},
                                                             {3, 90, 30, Db4},
                                                             {3, 120, 30, D4},
                                                             {3, 150, 30, C5}}));
}

TEST(SndstudioRoll, TheHelpListsTheKeysAndHoldsThemWhileItIsOpen)
{
    json seen = roll_driven("help");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["open"], true);
    const std::string text = seen["text"];
    for (const std::string named : {"Ctrl+A", "Z S X D C V G B H N J M", "Q 2 W 3 E R 5 T 6 Y 7 U", "Ctrl+wheel"})
        EXPECT_NE(text.find(named), std::string::npos) << named << " in\n" << text;
    EXPECT_EQ(seen["closed_by_question"], true);
    EXPECT_EQ(seen["closed_by_esc"], true);
    EXPECT_EQ(seen["saved"], roll_notes);  // Delete did nothing while the help was open
}

}  // namespace
