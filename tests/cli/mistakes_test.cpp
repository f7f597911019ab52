// The small mistakes everyone makes, to the newer tools: a misspelt
// option, an option without its value, the same option twice.  Each ends
// the run with the parser's message and 255, before anything is read or
// written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/tool.h"

namespace {

TEST(Mistakes, AMistakenOptionEndsTheRunAndChangesNothing)
{
    struct mistake {
        std::string program;
        std::vector<std::string> args;  // run in a folder with in.ass, in.mid, old.wav, old.ass and game/
        std::string out;
    };
    const std::vector<mistake> cases = {
        {SNDRENDER, {"-i", "in.ass", "-o", "old.wav", "-chanels", "13"}, "param_parse(): invalid option \"-chanels\".\n"},
        {SNDRENDER, {"-i", "in.ass", "-o", "old.wav", "-verbsoe"}, "param_parse(): invalid option \"-verbsoe\".\n"},
        {SNDRENDER, {"-i", "in.ass", "-o", "old.wav", "-r"}, "param_parse(): dangling option \"-r\" with no data.\n"},
        {SNDRENDER, {"-i", "in.ass", "-o", "old.wav", "-c", "1", "-c", "2"},
         "param_parse(): duplicate option \"-c\".\n"},
        {SNDRENDER, {"-i", "in.ass", "-o", "old.wav", "-v", "-VERBOSE"},
         "param_parse(): duplicate option \"-VERBOSE\".\n"},
        {SNDIMPORT, {"-i", "in.mid", "-o", "old.ass", "-transpoze", "12"},
         "param_parse(): invalid option \"-transpoze\".\n"},
        {SNDIMPORT, {"-i", "in.mid", "-o", "old.ass", "-t"}, "param_parse(): dangling option \"-t\" with no data.\n"},
        {SNDIMPORT, {"-i", "in.mid", "-o", "old.ass", "-o", "other.ass"}, "param_parse(): duplicate option \"-o\".\n"},
        {SNDGAME, {"-g", "game", "-x", "1", "-o", "old.wav", "-rate", "8000", "-chanel", "1"},
         "param_parse(): invalid option \"-chanel\".\n"},
        {SNDGAME, {"-g", "game", "-x", "1", "-o", "old.wav", "-a"}, "param_parse(): dangling option \"-a\" with no data.\n"},
        {SNDGAME, {"-g", "game", "-l", "-l"}, "param_parse(): duplicate option \"-l\".\n"},
        {SNDGAME, {"-g", "game", "-d", "1", "-d", "1"}, "param_parse(): duplicate option \"-d\".\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(args_label(c.args));
        temp_dir dir;
        file_write(dir / "in.ass", "tone\na, 254, 0, 30\n");
        file_write(dir / "in.mid", file_read(EXAMPLES "/tune.mid"));
        file_write(dir / "old.wav", "old output");
        file_write(dir / "old.ass", "old output");
        std::filesystem::copy(EXAMPLES "/game", dir / "game");
        std::string game_before = file_read(dir / "game/SNDDIR") + file_read(dir / "game/VOL.0");
        tool_result r = tool_run(c.program, c.args, dir.path().string());
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(file_read(dir / "old.wav"), "old output");
        EXPECT_EQ(file_read(dir / "old.ass"), "old output");
        EXPECT_EQ(dir.listing(), "game\nin.ass\nin.mid\nold.ass\nold.wav\n");
        EXPECT_EQ(file_read(dir / "game/SNDDIR") + file_read(dir / "game/VOL.0"), game_before);
    }
}

TEST(Mistakes, ValuesThatDoNotFitAreNamedAndPlayAsSndpackMakesThem)
{
    const std::string script = "# values the chip plays otherwise\n"
                               "tone\n"
                               "f, 100, 0, 10\n"            // line 3
                               "a, 1500, 16, 10\n"          // line 4
                               "f, 300000, 3, 5\n"          // line 5
                               "f, 109.24, 3, 5\n"          // count 1024, stored as 0: fits
                               "a, -3, 2, 5\n"              // line 7
                               "noise\n"
                               "w, 7, 20, 5\n"              // line 9
                               "p, 2, 4, 5\n"
                               "p, 2, -1, 5\n";             // line 11
    const std::string notices =
        "main(): line 3: 100 Hz is below the lowest tone (109.3 Hz): it plays as count 95, 1177.5 Hz\n"
        "main(): line 4: count 1500 is outside 0 to 1023: it plays as count 476, 235.0 Hz\n"
        "main(): line 4: attenuation 16 is outside 0 to 15: it plays as 0, the loudest\n"
        "main(): line 5: 300000 Hz is above the highest tone (111860 Hz): it plays as count 0, 109.2 Hz\n"
        "main(): line 7: count -3 is outside 0 to 1023: it plays as count 1022, 109.5 Hz\n"
        "main(): line 9: noise setting 7 is outside 0 to 3: it plays as 3\n"
        "main(): line 9: attenuation 20 is outside 0 to 15: it plays as 4\n"
        "main(): line 11: attenuation -1 is outside 0 to 15: it plays as 0, the loudest\n";
    temp_dir dir;
    file_write(dir / "s.ass", script);
    std::filesystem::copy(EXAMPLES "/game", dir / "game");
    tool_result pack = tool_run(SNDPACK, {"-i", "s.ass", "-o", "packed.aso"}, dir.path().string());
    ASSERT_EQ(pack.status, 0);
    EXPECT_EQ(pack.out, "");  // sndpack says nothing of them
    ASSERT_EQ(tool_run(SNDRENDER, {"-i", "packed.aso", "-o", "packed.vgm"}, dir.path().string()).status, 0);

    tool_result render = tool_run(SNDRENDER, {"-i", "s.ass", "-o", "s.vgm"}, dir.path().string());
    EXPECT_EQ(render.status, 0);
    EXPECT_EQ(render.out, notices);
    std::string vgm = file_read(dir / "s.vgm"), packed_vgm = file_read(dir / "packed.vgm");
    EXPECT_EQ(vgm.substr(0x40, vgm.find("Gd3 ") - 0x40),
              packed_vgm.substr(0x40, packed_vgm.find("Gd3 ") - 0x40));  // the commands; the titles differ

    tool_result put = tool_run(SNDGAME, {"-g", "game", "-p", "7", "-i", "s.ass"}, dir.path().string());
    EXPECT_EQ(put.status, 0);
    EXPECT_EQ(put.out, notices);
    ASSERT_EQ(tool_run(SNDGAME, {"-g", "game", "-x", "7", "-o", "back.aso"}, dir.path().string()).status, 0);
    EXPECT_EQ(file_read(dir / "back.aso"), file_read(dir / "packed.aso"));

    // Ten notices at most, then a count of the rest.
    std::string many = "tone\n";
    for (int i = 0; i < 13; i++)
        many += "a, 2000, 0, 1\n";
    file_write(dir / "many.ass", many);
    tool_result capped = tool_run(SNDRENDER, {"-i", "many.ass", "-o", "many.vgm"}, dir.path().string());
    EXPECT_EQ(capped.status, 0);
    std::string expected;
    for (int line = 2; line < 12; line++)
        expected += "main(): line " + std::to_string(line) +
                    ": count 2000 is outside 0 to 1023: it plays as count 976, 114.6 Hz\n";
    EXPECT_EQ(capped.out, expected + "main(): 3 more values do not fit\n");
}

TEST(Mistakes, SndpackAndSndunpackKeepTheirOwnWays)
{
    // Their callers' scripts rely on it: the parser's word, and the run goes on.
    temp_dir dir;
    file_write(dir / "in.ass", "tone\na, 254, 0, 30\n");
    tool_result r = tool_run(SNDPACK, {"-i", "in.ass", "-o", "out.aso", "-verbsoe"}, dir.path().string());
    EXPECT_EQ(r.out, "param_parse(): invalid option \"-verbsoe\".\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(tool_run(SNDPACK, {"-i", "missing.ass", "-o", "x.aso"}, dir.path().string()).out,
              "main(): unable to open input\n");
    EXPECT_EQ(tool_run(SNDUNPACK, {"-i", "missing.aso", "-o", "x.ass"}, dir.path().string()).out,
              "main(): unable to open input\n");
}

}  // namespace
