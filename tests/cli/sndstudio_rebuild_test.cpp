// The studio and a game's VOL files: their use as GET /api/game gives it,
// POST /api/rebuild and its refusals, a change cut off in the game
// finished before the studio serves it, and the case of the page's
// Rebuild in studio_cases.py, which holds what it expects.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "tests/cli/studio_client.h"
#include "tests/support/files.h"
#include "tests/support/game_builder.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace studio_test;

// The bytes of filler no entry names: before sound 1 and at the end of
// VOL.0, before sound 2 in VOL.1.
constexpr std::size_t filler_before_one = 4000, filler_at_end = 300, filler_in_vol1 = 2500;

const bytes logic(30, 7);
const bytes sound_one = random_sound(31, 8), sound_two = random_sound(32, 5);

struct vol_figures {
    std::uintmax_t held;     // bytes of the records the entries name, headers included
    std::uintmax_t unnamed;  // the filler
};

// A game of version 2 or 3 in dir/game with room no entry names: a logic,
// filler and sound 1 and more filler in VOL.0, filler and sound 2 in VOL.1.
vol_figures dead_space_lay(const temp_dir& dir, int version = 2, const std::string& name = "game")
{
    game_builder g(version);
    g.add(0, 0, 0, logic).pad(0, filler_before_one).add(3, 1, 0, sound_one).pad(0, filler_at_end);
    g.pad(1, filler_in_vol1).add(3, 2, 1, sound_two);
    fs::create_directory(dir / name);
    g.write(dir / name);
    std::uintmax_t header = version == 2 ? 5 : 7;
    return {3 * header + logic.size() + sound_one.size() + sound_two.size(),
            filler_before_one + filler_at_end + filler_in_vol1};
}

std::string vol_name(int version, int v) { return (version == 2 ? "VOL." : "XYVOL.") + std::to_string(v); }

// The bytes of every VOL file in folder, as the folder holds them.
std::uintmax_t vol_bytes(const fs::path& folder)
{
    std::uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name[0] != '.' && name.find("VOL.") != std::string::npos)
            total += entry.file_size();
    }
    return total;
}

json vol_json(std::uintmax_t held, std::uintmax_t unnamed) { return {{"held", held}, {"unnamed", unnamed}}; }

std::string page_address(const studio& s) { return s.origin + "/?t=" + s.token; }

TEST(SndstudioRebuild, TheGameTellsItsVolUseAndARebuildKeepsEverySoundInLessRoom)
{
    for (int version : {2, 3}) {
        SCOPED_TRACE("version " + std::to_string(version));
        temp_dir dir;
        vol_figures laid = dead_space_lay(dir, version);
        ASSERT_EQ(vol_bytes(dir / "game"), laid.held + laid.unnamed);
        studio s(dir, {"-g", "game", "-v"});
        EXPECT_EQ(json::parse(s.get("/api/game")->body)["vol"], vol_json(laid.held, laid.unnamed));

        std::map<int, std::pair<std::string, std::string>> sounds;  // body and ETag
        for (int n : {1, 2}) {
            httplib::Result got = s.get("/api/sound/" + std::to_string(n));
            ASSERT_EQ(got->status, 200);
            sounds[n] = {got->body, got->get_header_value("ETag")};
        }

        httplib::Result rebuilt = s.send("POST", "/api/rebuild", "");
        ASSERT_EQ(rebuilt->status, 200) << rebuilt->body;
        EXPECT_EQ(json::parse(rebuilt->body), json({{"before", laid.held + laid.unnamed},
                                                    {"after", laid.held},
                                                    {"vol", vol_json(laid.held, 0)}}));
        EXPECT_EQ(vol_bytes(dir / "game"), laid.held);
        EXPECT_TRUE(fs::exists(dir / ("game/" + vol_name(version, 0))));
        EXPECT_FALSE(fs::exists(dir / ("game/" + vol_name(version, 1))));  // sound 2 packed into VOL.0
        for (const auto& [name, data] : snapshot(dir / "game"))
            EXPECT_NE(name[0], '.') << name;  // no journal, no temporary
        EXPECT_EQ(json::parse(s.get("/api/game")->body)["vol"], vol_json(laid.held, 0));
        for (int n : {1, 2}) {
            SCOPED_TRACE("sound " + std::to_string(n));
            httplib::Result got = s.get("/api/sound/" + std::to_string(n));
            EXPECT_EQ(got->body, sounds[n].first);
            EXPECT_EQ(got->get_header_value("ETag"), sounds[n].second);
            std::string out = "x" + std::to_string(n) + ".aso";
            ASSERT_EQ(tool_run(SNDGAME, {"-g", "game", "-x", std::to_string(n), "-o", out}, dir.path().string()).status, 0);
            EXPECT_EQ(file_read(dir / out), text_of(n == 1 ? sound_one : sound_two));
        }
        std::string line = "rebuilt the game's VOL files: " + grouped(laid.held + laid.unnamed) + " bytes, now " +
                           grouped(laid.held) + "\n";
        EXPECT_NE(s.out_holding(line).find(line), std::string::npos) << s.out();

        // A packed game rebuilt again: nothing to gain, nothing written.
        auto packed = snapshot(dir / "game");
        httplib::Result again = s.send("POST", "/api/rebuild", "");
        ASSERT_EQ(again->status, 200) << again->body;
        EXPECT_EQ(json::parse(again->body)["before"], laid.held);
        EXPECT_EQ(json::parse(again->body)["after"], laid.held);
        EXPECT_EQ(snapshot(dir / "game"), packed);
    }
}

TEST(SndstudioRebuild, ARefusedRebuildLeavesTheGameAsItWas)
{
    temp_dir dir;
    dead_space_lay(dir);
    studio s(dir);
    auto before = snapshot(dir / "game");

    struct refused {
        std::string label;
        bool token;
        std::string origin;  // none where empty
    };
    const std::vector<refused> cases = {
        {"no token", false, s.origin},
        {"another origin", true, "http://attacker.example"},
        {"no origin", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        httplib::Headers headers;
        if (!c.origin.empty())
            headers.emplace("Origin", c.origin);
        httplib::Result r = s.client->Post(c.token ? s.path("/api/rebuild") : "/api/rebuild", headers, "",
                                           "application/octet-stream");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 403) << r->body;
        EXPECT_EQ(snapshot(dir / "game"), before);
    }

    // A damaged game refuses it as it refuses a save.
    std::string snddir = file_read(dir / "game/SNDDIR");
    file_write(dir / "game/SNDDIR", snddir + std::string("\x0F\x00\x00", 3));  // sound 3 past the end of VOL.0
    before = snapshot(dir / "game");
    httplib::Result damaged = s.send("POST", "/api/rebuild", "");
    EXPECT_EQ(damaged->status, 409);
    EXPECT_EQ(json::parse(damaged->body)["error"],
              "the game is damaged, nothing changed: sound 3: offset 0xF0000 lies past the end of VOL.0; clear a "
              "damaged sound entry to save");
    EXPECT_EQ(snapshot(dir / "game"), before);

    // A file has no VOL files.
    file_write(dir / "one.aso", text_of(sound_one));
    studio file(dir, {"-i", "one.aso"});
    EXPECT_FALSE(json::parse(file.get("/api/game")->body).contains("vol"));
    httplib::Result of_file = file.send("POST", "/api/rebuild", "");
    EXPECT_EQ(of_file->status, 400);
    EXPECT_EQ(json::parse(of_file->body)["error"], "a file has no VOL files: there is nothing to rebuild");
    EXPECT_EQ(file_read(dir / "one.aso"), text_of(sound_one));
}

TEST(SndstudioRebuild, AChangeCutOffInTheGameIsFinishedBeforeTheStudioServesIt)
{
    // The game as a rebuild leaves it, by sndgame in another folder; in
    // "game", that rebuild cut off once its journal was in place.
    temp_dir dir;
    vol_figures laid = dead_space_lay(dir);
    dead_space_lay(dir, 2, "after");
    ASSERT_EQ(tool_run(SNDGAME, {"-g", "after", "-b"}, dir.path().string()).status, 0);
    auto after = snapshot(dir / "after"), game = snapshot(dir / "game");
    std::string journal = "agisnd journal 1\n";
    for (const auto& [name, data] : after) {
        if (auto was = game.find(name); was != game.end() && was->second == data)
            continue;
        file_write(dir / ("game/." + name + ".AbC12z"), data);
        journal += "rename ." + name + ".AbC12z " + name + "\n";
    }
    for (const auto& [name, data] : game)
        if (!after.count(name))
            journal += "remove " + name + "\n";
    ASSERT_NE(journal.find("remove VOL.1"), std::string::npos);
    file_write(dir / "game/.AGISND.JOURNAL", journal + "end\n");

    studio s(dir, {"-g", "game", "-v"});
    EXPECT_NE(s.out_holding("finished").find("\nfinished a change of the game that was cut off\n"), std::string::npos)
        << s.out();
    EXPECT_EQ(snapshot(dir / "game"), after);
    EXPECT_EQ(json::parse(s.get("/api/game")->body)["vol"], vol_json(laid.held, 0));
    s.end();

    // One that does not read as a journal is refused before anything is served.
    file_write(dir / "game/.AGISND.JOURNAL", "agisnd journal 1\nrename SNDDIR ../elsewhere\nend\n");
    tool_result refused = tool_process(SNDSTUDIO, {"-g", "game"}, dir.path().string(), [] { ::alarm(10); }).wait();
    EXPECT_EQ(refused.status, 255) << refused.out;
    EXPECT_EQ(refused.out, "main(): \".AGISND.JOURNAL\" is damaged: the change it names cannot be finished\n");
    EXPECT_EQ(snapshot(dir / "game").size(), after.size() + 1);  // the journal left as it was
}

TEST(SndstudioRebuild, ThePageShowsTheVolUseAndRebuildsOnceAskedInItsOwnDialog)
{
    temp_dir dir;
    vol_figures laid = dead_space_lay(dir);
    file_write(dir / "one.aso", text_of(sound_one));
    studio s(dir), file(dir, {"-i", "one.aso"});
    browser_case("studio_cases.py",
                 {CHROMIUM, dir.path().string(), "rebuild", page_address(s), page_address(file),
                  std::to_string(laid.held), std::to_string(laid.unnamed)},
                 dir.path());
}

}  // namespace
