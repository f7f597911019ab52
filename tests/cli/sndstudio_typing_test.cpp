// Notes typed on sndstudio's page: the cases of typing_cases.py, which
// holds what each expects: from the computer's keys (the cursor advancing
// by the grid's step, a rest, Backspace taking back), quantized by the
// button and by Shift+Q with the keys on, refused out of the lane's reach,
// from a MIDI keyboard (a stand-in of the Web MIDI API, refused or
// missing), and a field's value refused; each ended by a save after which
// the game holds exactly the notes the page shows.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/studio_client.h"
#include "tests/support/files.h"
#include "tests/support/tool.h"

namespace {

using namespace studio_test;

// A case of typing_cases.py, run on a game of this script as sound 1, 240
// ticks long: tone 1's notes at 0 and 30, tone 2's at 0, tone 3's at 0 of
// 240 ticks, the noise's at 0; the rest 30 ticks, the grid's step.
void typing_case(const std::string& name)
{
    temp_dir dir;
    script_game_write(dir, "typing",
                      "tone\na, 254, 2, 30\na, 200, 2, 30\ntone\na, 300, 4, 30\n"
                      "tone\na, 400, 4, 240\nnoise\nw, 2, 3, 30\n");
    studio s(dir);
    browser_case("typing_cases.py", {CHROMIUM, dir.path().string(), name, s.origin + "/?t=" + s.token, SNDGAME},
                 dir.path());
}

TEST(SndstudioTyping, ATypedNoteLastsToTheGridsNextLineWhereTheCursorGoes)
{
    typing_case("advance");
}

TEST(SndstudioTyping, TheRestKeyMovesTheCursorAStepWithoutANote)
{
    typing_case("rest");
}

TEST(SndstudioTyping, BackspaceTakesBackTheLastNoteAndRestTypedAndTheCursorWithThem)
{
    typing_case("backspace");
}

TEST(SndstudioTyping, TheQuantizeButtonPutsTheNoteOnTheGrid)
{
    typing_case("quantize");
}

TEST(SndstudioTyping, ShiftQWithTheKeysOnPutsTheNoteOnTheGridAndTypesNoNote)
{
    typing_case("shift_q");
}

TEST(SndstudioTyping, AKeyBelowTheLanesReachIsRefusedWithTheLanesRange)
{
    typing_case("reach");
}

TEST(SndstudioTyping, AMidiKeyboardsKeysPlaceNotesAtTheCursorAsLongAsTheyAreHeld)
{
    typing_case("midi");
}

TEST(SndstudioTyping, MidiRefusedByTheBrowserIsSaidAndTheButtonStaysOff)
{
    typing_case("refused");
}

TEST(SndstudioTyping, MidiMissingFromTheBrowserIsSaidAndTheButtonStaysOff)
{
    typing_case("missing");
}

TEST(SndstudioTyping, ARefusedFieldValueSaysWhyAndTheRangeAndChangesNothing)
{
    typing_case("field");
}

}  // namespace
