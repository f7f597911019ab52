// Hearing the sound on sndstudio's page while it is edited, in headless
// chromium driven by hear_cases.py (Debian's python3-selenium and
// chromium-driver): played from the cursor in spans of the studio's four
// tracks, the playhead on the audio's clock, a loop without a gap, an edit
// swapped into what plays for its channel alone, mute and solo at once,
// auditions, and the interpreter's fade drawn as the studio shapes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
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

constexpr double ticks_per_second = 60;
constexpr double frame_seconds = 1 / 44100.0;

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

    // What hear_cases.py saw of a scenario (empty where it failed), nothing
    // logged as severe.
    json driven(const std::string& scenario)
    {
        json seen = script_seen(
            "hear_cases.py", {CHROMIUM, dir.path().string(), scenario, s->origin + "/?t=" + s->token}, dir.path());
        if (seen.empty())
            return seen;
        EXPECT_EQ(seen["severe"], json::array());
        return seen;
    }

    std::string posted(const std::string& route, const json& body)
    {
        httplib::Result r = s->send("POST", route, body.dump());
        EXPECT_EQ(r->status, 200) << r->body;
        return r->body;
    }
    wav_pcm tracks(const std::string& route, const json& sound) { return wav_of(posted(route, sound)); }
    json shape(const json& sound) { return json::parse(posted("/api/shape?as=2.917", sound)); }
};

// A query's value of name, as a number.
int query_number(const std::string& url, const std::string& name)
{
    std::size_t at = url.find(name + "=");
    return at == std::string::npos ? -1 : std::stoi(url.substr(at + name.size() + 1));
}

// The numbers of "0 2 0 0".
std::vector<int> numbers_of(const std::string& text)
{
    std::vector<int> numbers;
    std::istringstream in(text);
    for (int n; in >> n;)
        numbers.push_back(n);
    return numbers;
}

// Whether every note of a JSON channel is silent.
bool silenced(const json& notes)
{
    return std::all_of(notes.begin(), notes.end(), [](const json& n) { return n["att"] == 15; });
}

// The segments [from, to, att] in which a sound's tone channels sound, as
// /api/shape's runs of it say, each run to the next (the last to the
// channel's end).
json sounding_runs(const json& shape, const json& sound)
{
    json all = json::array();
    for (int c = 0; c < 3; c++) {
        const json& runs = shape["channels"][c];
        int end = 0;
        for (const json& n : sound["channels"][c])
            end += n["ticks"].get<int>();
        json segments = json::array();
        for (std::size_t i = 0; i < runs.size(); i++) {
            int to = i + 1 < runs.size() ? runs[i + 1][0].get<int>() : end;
            if (runs[i][1] < 15)
                segments.push_back({runs[i][0].get<double>(), static_cast<double>(to), runs[i][1]});
        }
        all.push_back(segments);
    }
    return all;
}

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
    json seen = g.driven("play");
    ASSERT_FALSE(seen.empty());
    const int cursor = seen["cursor"];
    EXPECT_EQ(cursor, 90);  // the grid's step (30 ticks) nearest the click
    const std::string first = seen["first"];
    EXPECT_NE(first.find("as=2.917"), std::string::npos) << first;
    EXPECT_EQ(query_number(first, "from"), cursor);
    EXPECT_GE(query_number(first, "ticks"), 60) << first;  // a short first span, to a line of the grid
    ASSERT_EQ(seen["samples"].size(), 5u);
    for (const json& sample : seen["samples"]) {
        // The playhead is drawn each frame: a tick or two behind the clock at most.
        const double clock = sample[0], start = sample[2], tick = sample[1];
        const double heard = cursor + (clock - start) * ticks_per_second;
        EXPECT_GT(heard, cursor + 5) << sample;
        EXPECT_NEAR(tick, heard - 1, 3) << sample;
    }
    EXPECT_EQ(seen["stopped"], "false");
    EXPECT_GT(seen["stops"], 0);
    // #play while it plays starts again from the cursor.
    EXPECT_GT(seen["restarted"][0], 200);
    EXPECT_GE(seen["restarted"][1], cursor);
    EXPECT_LT(seen["restarted"][1], cursor + 45);
}

TEST(SndstudioHear, NoAnswerForASoundSinceSwitchedOrEditedIsPlayed)
{
    hearing_game g;
    json seen = g.driven("late");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["switched"]["sources"], 0);
    EXPECT_EQ(seen["switched"]["playing"], "false");
    EXPECT_EQ(seen["switched"]["then"]["message"], "playing 24.00 s");  // sound 2's, from tick 0
    EXPECT_EQ(seen["switched"]["then"]["sources"], 1);                   // tone 1 alone sounds
    // The note added in tone 2 at tick 35 (the grid's step at 30): the
    // answers asked for before it start nothing; tone 2's tracks of the
    // spans asked for then are asked for again, the others kept (a span
    // first asked for since is asked for whole).
    const json& edited = seen["edited"];
    EXPECT_EQ(edited["sources"], 0);
    int first = 0;
    for (const json& request : edited["asked_again"]) {
        const std::string url = request[0];
        json sound = json::parse(request[1].get<std::string>());
        EXPECT_EQ(sound["channels"][1][0]["ticks"], 30) << url;  // cut short where the note added starts
        if (query_number(url, "from") >= 360)
            continue;
        first += query_number(url, "from") == 0;
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(silenced(sound["channels"][c]), c != 1) << url << " channel " << c + 1;
    }
    EXPECT_EQ(first, 1);
    EXPECT_GE(edited["then"], 4);  // every channel of the first span, once tone 2's came
}

TEST(SndstudioHear, TheRollFollowsThePlayheadUntilItIsScrolledAway)
{
    hearing_game g;
    json seen = g.driven("follow");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["followed"], true);
    EXPECT_EQ(seen["left_alone"], true);
    EXPECT_EQ(seen["followed_again"], true);  // the next play follows anew
}

TEST(SndstudioHear, ALoopRepeatsTheSelectionWithNoGap)
{
    hearing_game g;
    json seen = g.driven("loop");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["pressed"], "true");
    // From the cursor (0) to the selected note's end (90), then its span
    // (60 to 90) again and again.
    std::vector<int> ticks = seen["ticks"];
    int back = 0;
    for (std::size_t i = 1; i < ticks.size(); i++) {
        back += ticks[i] < ticks[i - 1];
        EXPECT_LE(ticks[i], 90);
        if (back) {
            EXPECT_GE(ticks[i], 60) << "after " << back << " passes";
        }
    }
    EXPECT_GE(back, 3);
    // Each channel's sources start where the one before ends, to the frame:
    // 1.5 s from the cursor, then 0.5 s a pass.
    ASSERT_EQ(seen["sources"].size(), 4u);
    for (const json& sources : seen["sources"]) {
        ASSERT_GE(sources.size(), 4u);
        EXPECT_NEAR(sources[0][1].get<double>(), 1.5, frame_seconds);
        for (std::size_t i = 1; i < sources.size(); i++) {
            EXPECT_NEAR(sources[i][1].get<double>(), 0.5, frame_seconds);
            EXPECT_NEAR(sources[i][0].get<double>(), sources[i - 1][0].get<double>() + sources[i - 1][1].get<double>(),
                        frame_seconds / 10);
        }
    }
    // L again: it plays on past the loop.
    EXPECT_GT(seen["after"].back(), 100);
}

TEST(SndstudioHear, AnEditWhilePlayingIsSwappedInForItsChannelAlone)
{
    hearing_game g;
    json seen = g.driven("edit");
    ASSERT_FALSE(seen.empty());
    const int edited_at = seen["edit_tick"];
    const std::vector<int> swaps = numbers_of(seen["swaps"]);
    ASSERT_EQ(swaps.size(), 4u);
    EXPECT_EQ(swaps[0] + swaps[2] + swaps[3], 0);
    EXPECT_GT(swaps[1], 0);
    // Asked again: tone 2's tracks of the span that plays and those after,
    // every other channel silenced in what is sent.
    std::vector<std::string> asked;
    for (const json& request : seen["after"]) {
        const std::string url = request[0];
        if (url.find("/api/pcm") != 0)
            continue;
        json sound = json::parse(request[1].get<std::string>());
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(silenced(sound["channels"][c]), c != 1) << url << " channel " << c + 1;
        asked.push_back(url);
    }
    ASSERT_FALSE(asked.empty());
    EXPECT_LE(query_number(asked[0], "from"), edited_at) << asked[0];
    EXPECT_GT(query_number(asked[0], "from") + query_number(asked[0], "ticks"), edited_at) << asked[0];
    // The old source stops where the new one starts, at the same place in
    // the sound; the playhead goes on, no restart.
    ASSERT_FALSE(seen["swap"].empty());
    for (const json& swap : seen["swap"]) {
        const double at = swap[1], old_start = swap[2], old_offset = swap[3], new_start = swap[4], new_offset = swap[5];
        EXPECT_NEAR(new_start, at, 1e-6);
        EXPECT_NEAR(new_offset, old_offset + (at - old_start), 1e-6) << swap;
    }
    std::vector<int> after = seen["ticks"];
    EXPECT_GE(after.front(), edited_at);
    EXPECT_TRUE(std::is_sorted(after.begin(), after.end()));
}

TEST(SndstudioHear, MuteAndSoloChangeTheGainsAtOnceAndAskForNothing)
{
    hearing_game g;
    json seen = g.driven("mute");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["asked"][0], seen["asked"][1]);
    EXPECT_EQ(seen["swaps"], "0 0 0 0");
    std::vector<double> muted = seen["gains"], soloed = seen["gains_solo"];
    ASSERT_EQ(muted.size(), 4u);
    EXPECT_EQ(std::count(muted.begin(), muted.end(), 0.0), 1);
    EXPECT_EQ(std::count(soloed.begin(), soloed.end(), 1.0), 1);
    const auto tone_one = std::find(muted.begin(), muted.end(), 0.0) - muted.begin();
    EXPECT_EQ(soloed[static_cast<std::size_t>(tone_one)], 0.0);
}

TEST(SndstudioHear, ANoteAddedAKeyPressedAndANoteClickedAreAuditioned)
{
    hearing_game g;
    json seen = g.driven("audition");
    ASSERT_FALSE(seen.empty());
    auto alone = [](int channel, int count, int att) {
        json sound = {{"channels", {json::array(), json::array(), json::array(), json::array()}}};
        sound["channels"][channel].push_back({{"count", count}, {"att", att}, {"ticks", 15}});
        return json::array({sound});
    };
    const json& fields = seen["fields"];
    ASSERT_EQ(fields.size(), 6u);
    const int att = fields[1];
    EXPECT_EQ(fields[0], 285);  // MIDI key 67's row
    EXPECT_EQ(seen["asked"][0], alone(1, fields[0], att));
    EXPECT_EQ(seen["asked"][1], alone(0, 254, 4));  // MIDI key 69, at a new note's attenuation
    EXPECT_EQ(seen["asked"][2], alone(2, 400, 4));  // tone 3's note, at its own
    EXPECT_EQ(fields[3], 400);
    EXPECT_LT(fields[4], 400);                       // a semitone up
    EXPECT_EQ(seen["asked"][3], alone(2, fields[4], 4));
    EXPECT_EQ(fields[5], 428);                       // Z: C4, typed into tone 3, the lane last pressed
    EXPECT_EQ(seen["asked"][4], alone(2, 428, att));
    EXPECT_EQ(seen["speakers"], 5);
    // The note added at tick 480 (the grid's step the click fell in) is one step (30 ticks) long.
    EXPECT_EQ(seen["length"], json::parse(R"(["0:08.0", "0:08.5"])"));
    EXPECT_EQ(seen["size"], json::parse(R"(["216 / 65,535 bytes", "221 / 65,535 bytes"])"));
}

TEST(SndstudioHear, TheFadeDrawnIsTheInterpretersShapeOfTheNotes)
{
    hearing_game g;
    json seen = g.driven("shape");
    ASSERT_FALSE(seen.empty());
    httplib::Result opened = g.s->get("/api/sound/1");
    ASSERT_EQ(opened->status, 200);
    const json sound = json::parse(opened->body);
    const json shaped = sounding_runs(g.shape(sound), sound);
    EXPECT_EQ(seen["paths"], shaped);
    EXPECT_GT(shaped[0].size(), 16u);  // tone 1's 16 notes fade: more runs than notes
    for (const json& pair : seen["transforms"])
        EXPECT_EQ(pair[0], pair[1]);  // in the strip's place, as the bars are
    for (const json& pair : seen["tick_px"])
        EXPECT_DOUBLE_EQ(pair[0].get<double>(), pair[1].get<double>());  // and at the roll's scale
    EXPECT_EQ(seen["paths_written"], json::parse("[[], [], []]"));
    // Tone 1's first note a step louder: drawn again as the studio shapes it.
    const json& body = seen["body"];
    EXPECT_EQ(body["channels"][0][0]["att"], 1);
    EXPECT_EQ(seen["edited"], sounding_runs(g.shape(body), body));
    EXPECT_NE(seen["edited"], seen["paths"]);
}

}  // namespace

TEST(SndstudioHear, AsScummvmTheWholeSoundComesFromScummvmAndPlaysFromTheCursor)
{
    ASSERT_TRUE(fs::exists(scummvm::program)) << scummvm::missing;
    hearing_game g;
    const double seconds = json::parse(g.s->get("/api/game")->body)["sounds"][0]["seconds"];
    json seen = g.driven("scummvm");
    ASSERT_FALSE(seen.empty());
    // #as: the game's own first, then every version the studio lists.
    const json versions = json::parse(g.s->get("/api/game")->body)["versions"];
    ASSERT_FALSE(versions.empty());
    json values = json::array();
    for (const json& choice : seen["choices"])
        values.push_back(choice[0]);
    json want = {"game", "written"};
    for (const json& v : versions)
        want.push_back(v);
    want.push_back("pc");
    want.push_back("scummvm");
    EXPECT_EQ(values, want);
    EXPECT_EQ(seen["choices"][0][1], "as the game (2.917)");
    EXPECT_EQ(seen["interp"], "interpreter 2.917 (from AGIDATA.OVL)");
    // One render of the whole sound, none of spans; shown as being prepared.
    ASSERT_EQ(seen["renders"].size(), 1u);
    EXPECT_EQ(seen["renders"][0], "/api/render?as=scummvm");
    EXPECT_EQ(seen["pcm_asked"], 0);
    const json preparing = seen["preparing"];
    ASSERT_FALSE(preparing.empty());
    EXPECT_NE(std::find(preparing.begin(), preparing.end(), "true"), preparing.end()) << preparing;
    EXPECT_EQ(preparing.back(), "false") << preparing;
    // One source to the speakers as long as the sound from the cursor (0).
    json whole = json::array();
    for (const json& d : seen["durations"])
        if (!d.is_null())
            whole.push_back(d);
    ASSERT_EQ(whole.size(), 1u) << seen["starts"];
    EXPECT_NEAR(whole[0].get<double>(), seconds, 0.05);
    // Heard as written again, no render is asked for.
    EXPECT_EQ(seen["written_renders"], 1);
}

TEST(SndstudioHear, RunGameSaysWhatTheStudioAnsweredAndAsksFirstWhereChangesAreNotSaved)
{
    hearing_game g;
    json seen = g.driven("run");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen["said"], json({"ScummVM runs the game", "ScummVM runs the game already",
                                  "no display to run the game on", "not run: save the sound first"}));
    EXPECT_EQ(seen["question"], "The sound has changes that are not saved: the game plays what its files hold. "
                                "Run the game without them?");
    EXPECT_EQ(seen["runs"], 3);
}
