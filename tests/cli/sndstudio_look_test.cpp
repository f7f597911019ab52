// The look of sndstudio's page in headless chromium, driven by
// look_cases.py (Debian's python3-selenium and chromium-driver): each
// lane's head (its name making it the active lane, its mute and solo
// toggles), the keyboards, the page's own questions, the message line
// told what no longer holds, and the channels drawn in the colours of
// sndrender's SVG.  Edits are checked through a save and sndgame -x.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "format/sound_format.h"
#include "tests/cli/studio_client.h"
#include "tests/support/files.h"
#include "tests/support/game_builder.h"
#include "tests/support/tool.h"

namespace {

using nlohmann::json;
using namespace studio_test;

// Sound 1: tone 1 and the noise, 2 s; sound 2: a note on every channel,
// the noise white; sound 3: one note.
const std::string one_script = "tone\na, 254, 2, 60\na, 200, 2, 60\ntone\ntone\nnoise\nw, 2, 3, 40\n";
const std::string two_script = "tone\na, 254, 2, 30\ntone\na, 300, 2, 30\ntone\na, 400, 2, 30\nnoise\nw, 1, 3, 30\n";
const std::string three_script = "tone\na, 190, 2, 30\n";


// What look_cases.py saw of a scenario on a game of the three sounds
// (empty where it failed); nothing severe logged and none of the
// browser's own dialogs called, whatever the scenario.
json look_driven(const std::string& scenario)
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
    json seen = script_seen("look_cases.py", {CHROMIUM, dir.path().string(), scenario, s.origin + "/?t=" + s.token,
                                              SNDGAME, SNDRENDER},
                            dir.path());
    if (!seen.empty()) {
        EXPECT_EQ(seen["severe"], json::array());
        EXPECT_EQ(seen["native"], json::array());
    }
    return seen;
}

TEST(SndstudioLook, EachLaneHeadTogglesItsMuteAndSoloAndItsNameOrAKeyMakesTheLaneTypedNotesGoTo)
{
    json seen = look_driven("heads");
    ASSERT_FALSE(seen.empty());
    const json unpressed = json::parse(R"([[1, "tone 1", "false", "false"], [2, "tone 2", "false", "false"],
                                            [3, "tone 3", "false", "false"], [4, "noise", "false", "false"]])");
    EXPECT_EQ(seen["heads"], unpressed);
    json muted = unpressed, soloed;
    muted[1][2] = "true";
    soloed = muted;
    soloed[3][3] = "true";
    json unmuted = soloed;
    unmuted[1][2] = "false";
    EXPECT_EQ(seen["pressed"], json({muted, soloed, unmuted}));

    EXPECT_EQ(seen["active_by_name"], json({2}));
    EXPECT_EQ(seen["active_by_key"], json({3}));
    // Z: C4 (count 428) at the cursor in tone 2; X: D4 (381) a step later in tone 3.
    const int step = seen["step"];
    const json want = {{1, 0, 60, 254}, {1, 60, 60, 200}, {2, 0, step, 428},
                       {3, step, step, 381}, {4, 0, 40, 6}};
    EXPECT_EQ(seen["saved"], want);

    // Each tone lane's keyboard: every row a key, white or black as a
    // piano's, every C named from the top.
    ASSERT_EQ(seen["keyboards"].size(), 3u);
    for (const json& lane : seen["keyboards"]) {
        SCOPED_TRACE(lane.dump());
        int black = 0;
        json names = json::array();
        for (int key : lane["keys"]) {
            const int semitone = key % 12;
            black += semitone == 1 || semitone == 3 || semitone == 6 || semitone == 8 || semitone == 10;
            if (semitone == 0)
                names.push_back("C" + std::to_string(key / 12 - 1));
        }
        EXPECT_GE(lane["keys"].size(), 24u);
        EXPECT_EQ(lane["black"], black);
        EXPECT_EQ(lane["white"].get<int>() + black, static_cast<int>(lane["keys"].size()));
        EXPECT_EQ(lane["names"], names);
    }
}

TEST(SndstudioLook, QuestionsAreAskedInThePageEscCancelsAndEnterConfirms)
{
    json seen = look_driven("dialogs");
    ASSERT_FALSE(seen.empty());
    const json& kept = seen["delete_esc"];
    EXPECT_EQ(kept["asked"], "Delete sound 3 (0.5 s) from the game?");
    EXPECT_EQ(kept["message"], "not deleted");
    EXPECT_EQ(kept["listed"], json({1, 2, 3}));
    const json& gone = seen["delete_enter"];
    EXPECT_EQ(gone["asked"], kept["asked"]);
    EXPECT_EQ(gone["message"], "deleted sound 3");
    EXPECT_EQ(gone["listed"], json({1, 2}));

    const std::string leave = "The sound has changes that are not saved. Leave it? (They stay as a draft in this "
                              "browser, offered when it is opened again.)";
    EXPECT_EQ(seen["leave_esc"]["asked"], leave);
    EXPECT_EQ(seen["leave_esc"]["title"], "* game: sound 1 - sndstudio");
    EXPECT_EQ(seen["leave_enter"]["asked"], leave);
    EXPECT_EQ(seen["leave_enter"]["title"], "game: sound 2 - sndstudio");
}

TEST(SndstudioLook, StopAndAPlaysEndClearItsMessageAndAReloadOpensTheSoundLastOpen)
{
    json seen = look_driven("telling");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["stopped"], json({"playing 2.00 s", ""}));
    EXPECT_EQ(seen["ended"], "");
    EXPECT_EQ(seen["reloaded"], "sound 2");
}

TEST(SndstudioLook, EachChannelIsDrawnInTheColourOfSndrendersSvg)
{
    json seen = look_driven("colours");
    ASSERT_FALSE(seen.empty());
    ASSERT_EQ(seen["page"].size(), 4u);
    const char* classes[] = {"tone1", "tone2", "tone3", "noise"};
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(classes[k]);
        ASSERT_TRUE(seen["page"][k].is_array());
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", seen["page"][k][0].get<int>(), seen["page"][k][1].get<int>(),
                      seen["page"][k][2].get<int>());
        int drawn = 0;
        for (const json& rect : seen["svg"]) {
            if (rect[0] != classes[k])
                continue;
            EXPECT_EQ(rect[1], hex);
            drawn++;
        }
        EXPECT_EQ(drawn, 1);
    }
}

}  // namespace
