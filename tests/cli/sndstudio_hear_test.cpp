// Hearing the sound on sndstudio's page while it is edited: a span of
// the studio's tracks with channels silenced (POST /api/pcm), and the
// cases of hear_cases.py, which holds what each expects: played from the
// cursor in spans of the four tracks, the playhead on the audio's clock, a
// loop without a gap, an edit swapped into what plays for its channel
// alone, mute and solo at once, auditions, the interpreter's fade drawn as
// the studio shapes it, ScummVM's render and Run game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/studio_client.h"
#include "tests/support/files.h"
#include "tests/support/game_builder.h"
#include "tests/support/scummvm.h"
#include "tests/support/tool.h"

namespace {

using nlohmann::json;
using namespace studio_test;

// Sound 1: 480 ticks, every channel sounding from tick 0 (tone 1's notes
// of 30 ticks, tone 2's of 60, tone 3's of 120, the noise's of 40); sound
// 2: tone 1 alone, 1440 ticks.
std::string notes_of(const std::string& kind, int count, const std::vector<std::string>& lines)
{
    std::string script = kind + "\n";
    for (int i = 0; i < count; i++)
        script += lines[static_cast<std::size_t>(i) % lines.size()] + "\n";
    return script;
}
const std::string sound_one = notes_of("tone", 16, {"a, 254, 2, 30", "a, 200, 2, 30"}) +
                              notes_of("tone", 8, {"a, 300, 3, 60", "a, 320, 3, 60"}) +
                              notes_of("tone", 4, {"a, 400, 4, 120", "a, 450, 4, 120"}) +
                              notes_of("noise", 12, {"w, 2, 3, 40", "p, 1, 3, 40"});
const std::string sound_two = notes_of("tone", 48, {"a, 254, 2, 30", "a, 300, 2, 30"});

// A game of sounds 1 and 2 whose interpreter is 2.917 (notes fade), and
// its studio.
struct hearing_game {
    temp_dir dir;
    std::unique_ptr<studio> s;

    hearing_game()
    {
        game_builder game(2);
        game.add(0, 0, 0, bytes(30, 7));
        int number = 1;
        for (const std::string& script : {sound_one, sound_two}) {
            file_write(dir / "s.ass", script);
            EXPECT_EQ(tool_run(SNDPACK, {"-i", "s.ass", "-o", "s.aso"}, dir.path().string()).status, 0);
            const std::string object = file_read(dir / "s.aso");
            game.add(3, number++, 0, bytes(object.begin(), object.end()));
        }
        fs::create_directory(dir / "game");
        game.write(dir / "game");
        file_write(dir / "game/AGIDATA.OVL", "data of the interpreter, Version 2.917\n");
        s = std::make_unique<studio>(dir);
    }

    // A case of hear_cases.py on this game.
    void run_case(const std::string& name)
    {
        browser_case("hear_cases.py", {CHROMIUM, dir.path().string(), name, s->origin + "/?t=" + s->token},
                     dir.path());
    }

    std::string posted(const std::string& route, const json& body)
    {
        httplib::Result r = s->send("POST", route, body.dump());
        EXPECT_EQ(r->status, 200) << r->body;
        return r->body;
    }
    wav_pcm tracks(const std::string& route, const json& sound) { return wav_of(posted(route, sound)); }
};

TEST(SndstudioHear, ASpanOfChannelsAloneHoldsThoseTracksOfTheWholeSound)
{
    // The page asks for a changed channel's span with every other channel
    // silenced (its notes kept): the noise on tone 3's pitch among them.
    hearing_game g;
    json sound = {{"channels", {{{{"count", 254}, {"att", 2}, {"ticks", 50}}},
                                {{{"count", 180}, {"att", 0}, {"ticks", 30}}, {{"count", 320}, {"att", 5}, {"ticks", 40}}},
                                {{{"count", 100}, {"att", 4}, {"ticks", 35}}, {{"count", 400}, {"att", 1}, {"ticks", 45}}},
                                {{{"white", true}, {"rate", 3}, {"att", 0}, {"ticks", 60}},
                                 {{"white", false}, {"rate", 3}, {"att", 2}, {"ticks", 20}}}}}};
    for (const std::string as : {"written", "2.917"}) {
        const std::string query = "/api/pcm?as=" + as + "&from=20&ticks=50";
        const wav_pcm whole = g.tracks(query, sound);
        ASSERT_EQ(whole.channels, 4);
        for (int k = 0; k < 4; k++) {
            SCOPED_TRACE(as + ", channel " + std::to_string(k + 1));
            json alone = sound;
            for (int c = 0; c < 4; c++)
                for (json& n : alone["channels"][c])
                    if (c != k)
                        n["att"] = 15;
            const wav_pcm got = g.tracks(query, alone);
            ASSERT_EQ(got.samples.size(), whole.samples.size());
            std::size_t differ = 0;
            for (std::size_t i = static_cast<std::size_t>(k); i < whole.samples.size(); i += 4)
                differ += got.samples[i] != whole.samples[i];
            EXPECT_EQ(differ, 0u);
        }
    }
}

TEST(SndstudioHear, PlayStartsAtTheCursorWithThePlayheadOnTheAudioClock)
{
    hearing_game g;
    g.run_case("play");
}

TEST(SndstudioHear, PlayWhilePlayingStartsAgainFromTheCursor)
{
    hearing_game g;
    g.run_case("restart");
}

TEST(SndstudioHear, NoAnswerForASoundSinceSwitchedIsPlayed)
{
    hearing_game g;
    g.run_case("late_switched");
}

TEST(SndstudioHear, NoAnswerForASpanSinceEditedIsPlayedAndItsChannelIsAskedAgain)
{
    hearing_game g;
    g.run_case("late_edited");
}

TEST(SndstudioHear, TheRollFollowsThePlayheadUntilItIsScrolledAway)
{
    hearing_game g;
    g.run_case("follow");
}

TEST(SndstudioHear, ALoopRepeatsTheSelectionWithNoGap)
{
    hearing_game g;
    g.run_case("loop");
}

TEST(SndstudioHear, AnEditWhilePlayingIsSwappedInForItsChannelAlone)
{
    hearing_game g;
    g.run_case("edit");
}

TEST(SndstudioHear, MuteAndSoloChangeTheGainsAtOnceAndAskForNothing)
{
    hearing_game g;
    g.run_case("mute");
}

TEST(SndstudioHear, ANoteAddedIsAuditioned)
{
    hearing_game g;
    g.run_case("audition_added");
}

TEST(SndstudioHear, AKeyOfThePitchAxisPressedIsAuditioned)
{
    hearing_game g;
    g.run_case("audition_key");
}

TEST(SndstudioHear, ANoteClickedMovedAndTypedIsAuditioned)
{
    hearing_game g;
    g.run_case("audition_note");
}

TEST(SndstudioHear, TheFadeDrawnIsTheInterpretersShapeOfTheNotes)
{
    hearing_game g;
    g.run_case("shape");
}

}  // namespace

TEST(SndstudioHear, AsScummvmTheWholeSoundComesFromScummvmAndPlaysFromTheCursor)
{
    ASSERT_TRUE(fs::exists(scummvm::program)) << scummvm::missing;
    hearing_game g;
    g.run_case("scummvm");
}

TEST(SndstudioHear, RunGameSaysWhatTheStudioAnswered)
{
    hearing_game g;
    g.run_case("run");
}

TEST(SndstudioHear, RunGameAsksFirstWhereChangesAreNotSaved)
{
    hearing_game g;
    g.run_case("run_unsaved");
}
