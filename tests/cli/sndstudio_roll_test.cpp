// The piano roll of sndstudio's page: the cases of roll_cases.py, which
// holds what each expects, a way of editing a sound each, ended by a save
// after which the game holds exactly the notes the roll shows, on the rows
// it shows them.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/studio_client.h"
#include "tests/support/files.h"
#include "tests/support/tool.h"

namespace {

using namespace studio_test;

// A case of roll_cases.py, run on a game of this script as sound 1: tone
// 1's notes at 0, 30 and 90 (a rest at 60), tone 2's at 30 and 60 (a
// silent one at 0), tone 3's at 0 of 60 ticks, the noise's at 0 of 40;
// the rest 30 ticks, the grid's step.
void roll_case(const std::string& name)
{
    temp_dir dir;
    script_game_write(dir, "roll",
                      "tone\na, 254, 2, 30\na, 200, 2, 30\na, 254, 15, 30\na, 98, 2, 30\n"
                      "tone\na, 300, 15, 30\na, 300, 3, 30\na, 320, 3, 30\n"
                      "tone\na, 400, 4, 60\n"
                      "noise\nw, 2, 3, 40\n");
    studio s(dir);
    browser_case("roll_cases.py", {CHROMIUM, dir.path().string(), name, s.origin + "/?t=" + s.token, SNDGAME},
                 dir.path());
}

TEST(SndstudioRoll, ACtrlDragSelectsWhatItsRectangleTouchesInEveryLaneItCrossesAndShiftAddsToIt)
{
    roll_case("select");
}

TEST(SndstudioRoll, ADragFromTheRulerSetsTheCursorAndSelectsAndOneAlongItSelectsInEveryLane)
{
    roll_case("ruler");
}

TEST(SndstudioRoll, ADragInAnEmptyStretchDrawsOneNoteGrowingFromThePressToTheReleaseAsOneUndoStep)
{
    roll_case("draw");
}

TEST(SndstudioRoll, AShiftDragDrawsANoteFromTheTickPressedToTheTickReleased)
{
    roll_case("shift_draw");
}

TEST(SndstudioRoll, AClickInAnEmptyStretchAddsANoteOneGridStepLongNotAsLongAsTheLastSet)
{
    roll_case("click");
}

TEST(SndstudioRoll, TwoTouchingNotesOfOnePitchAreDrawnAPxApartAtEveryZoom)
{
    roll_case("touching");
}

TEST(SndstudioRoll, ClicksAfterANoteSetToAttenuation15AddNotesThatSound)
{
    roll_case("att15");
}

TEST(SndstudioRoll, AClickOnTheRollTakesTheKeysFromAField)
{
    roll_case("roll_focus");
}

TEST(SndstudioRoll, AClickOnTheRulerTakesTheKeysFromAField)
{
    roll_case("ruler_focus");
}

TEST(SndstudioRoll, ADraggedNoteMovesTheWholeSelectionByTheSameStepsAndRows)
{
    roll_case("move");
}

TEST(SndstudioRoll, TheArrowsTransposeBySemitonesAndOctavesToTheNearestCount)
{
    roll_case("transpose");
}

TEST(SndstudioRoll, APasteLaysTheCopiedNotesAtTheCursorEachInItsOwnChannel)
{
    roll_case("paste");
}

TEST(SndstudioRoll, ANoteDraggedIntoAnotherToneLaneGoesToItsChannel)
{
    roll_case("lane");
}

TEST(SndstudioRoll, EveryZoomDrawsEveryNoteAtOneScaleAndFitShowsTheWholeSound)
{
    roll_case("zoom");
}

TEST(SndstudioRoll, TheKeysPlayedAsAPianoTypeNotesAtTheCursorAndQQuantizesWithTheKeysOff)
{
    roll_case("typed");
}

TEST(SndstudioRoll, TheHelpListsTheKeysAndHoldsThemWhileItIsOpen)
{
    roll_case("help");
}

}  // namespace
