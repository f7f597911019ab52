// The look of sndstudio's page: the cases of look_cases.py, which holds
// what each expects: each lane's head (its name making it the active
// lane, its mute and solo toggles), the keyboards, the page's own
// questions, the message line told what no longer holds, and the
// channels drawn in the colours of sndrender's SVG.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/studio_client.h"
#include "tests/support/files.h"
#include "tests/support/game_builder.h"
#include "tests/support/tool.h"

namespace {

using namespace studio_test;

// Sound 1: tone 1 and the noise, 2 s; sound 2: a note on every channel,
// the noise white; sound 3: one note.
const std::string one_script = "tone\na, 254, 2, 60\na, 200, 2, 60\ntone\ntone\nnoise\nw, 2, 3, 40\n";
const std::string two_script = "tone\na, 254, 2, 30\ntone\na, 300, 2, 30\ntone\na, 400, 2, 30\nnoise\nw, 1, 3, 30\n";
const std::string three_script = "tone\na, 190, 2, 30\n";

// A case of look_cases.py on a game of the three sounds.
void look_case(const std::string& name)
{
    temp_dir dir;
    game_builder game(2);
    game.add(0, 0, 0, bytes(30, 7));
    int n = 1;
    for (const std::string* script : {&one_script, &two_script, &three_script}) {
        const std::string name = "s" + std::to_string(n);
        file_write(dir / (name + ".ass"), *script);
        EXPECT_EQ(tool_run(SNDPACK, {"-i", name + ".ass", "-o", name + ".aso"}, dir.path().string()).status, 0);
        const std::string object = file_read(dir / (name + ".aso"));
        game.add(3, n++, 0, bytes(object.begin(), object.end()));
    }
    fs::create_directory(dir / "game");
    game.write(dir / "game");
    studio s(dir);
    browser_case("look_cases.py",
                 {CHROMIUM, dir.path().string(), name, s.origin + "/?t=" + s.token, SNDGAME, SNDRENDER}, dir.path());
}

TEST(SndstudioLook, EachLaneHeadTogglesItsMuteAndSolo)
{
    look_case("toggles");
}

TEST(SndstudioLook, ALaneHeadsNameOrAKeyOfItsKeyboardMakesTheLaneTypedNotesGoTo)
{
    look_case("active");
}

TEST(SndstudioLook, EachToneLanesKeyboardHasAKeyARowAndNamesItsCs)
{
    look_case("keyboards");
}

TEST(SndstudioLook, ADeleteIsAskedInThePageEscCancelsAndEnterConfirms)
{
    look_case("delete");
}

TEST(SndstudioLook, LeavingAChangedSoundIsAskedInThePageEscStaysAndEnterLeaves)
{
    look_case("leave");
}

TEST(SndstudioLook, StopAndAPlaysEndClearItsMessage)
{
    look_case("telling");
}

TEST(SndstudioLook, AReloadOpensTheSoundLastOpen)
{
    look_case("reload");
}

TEST(SndstudioLook, EachChannelIsDrawnInTheColourOfSndrendersSvg)
{
    look_case("colours");
}

}  // namespace
