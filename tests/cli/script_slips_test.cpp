// The tools that check scripts (sndrender, sndgame -p) name each slip of
// a script with its line and say nothing of blank lines; the sound stays
// what sndpack makes of it.  Given a MIDI or VGM file where a sound is
// needed, they say what it is and how sndimport makes it a sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/tool.h"

namespace {

struct slip {
    std::string lines;   // the script's text after its first line, "tone"
    std::string notice;  // what the checking tools say of it, "" for nothing
};

// Each case starts at line 2, in a tone channel.
const std::vector<slip> slips = {
    {"\n", ""},
    {"  \t\r\n", ""},
    {"a, 254, 5, 30\n\n\nnoise\nw, 1, 2, 3\n", ""},
    {"tnoe\n", "main(): line 2: \"tnoe\" starts no channel: tone or noise?\n"},
    {"  noise\n", "main(): line 2: \"  noise\" starts no channel: tone or noise must begin the line\n"},
    {" # a comment\n", "main(): line 2: \"# a comment\" is no comment: \"#\" must begin the line\n"},
    {"a, 1, 2, 3, 4\n", "main(): line 2: a note line of 5 fields is skipped: a note has 3 or 4\n"},
    {"a, 254\n", "main(): line 2: a note line of 2 fields is skipped: a note has 3 or 4\n"},
    {"a, 254, 5, 30x\n", "main(): line 2: duration \"30x\" is not a number: it reads as 30\n"},
    {"f, 440.5.5, 5, 30\n", "main(): line 2: frequency \"440.5.5\" is not a number: it reads as 440.5\n"},
    {"a, 254, five, 30\n", "main(): line 2: attenuation \"five\" is no number: it reads as 0\n"},
    {"a, 254,  , 30\n", "main(): line 2: attenuation is empty: it reads as 0\n"},
    {"254, 5, 30\n", "main(): line 2: a note without a type reads as type a, a count\n"},
    {"a, 254, 5, 70000\n", "main(): line 2: duration 70000 is outside 0 to 65534: it plays as 4464 ticks\n"},
    {"a, 254, 5, -3\n", "main(): line 2: duration -3 is outside 0 to 65534: it plays as 65534 ticks\n"},
    {"\x1b[2Jboo\n", "main(): line 2: \"\\x1B[2Jboo\" starts no channel: tone or noise?\n"},
    {std::string(60, 'x') + "\n",
     "main(): line 2: \"" + std::string(40, 'x') + "...\" starts no channel: tone or noise?\n"},
};

// Each case runs through both checking tools, and the sound sndgame stores is compared with
// sndpack's object, so a misread line must be misread alike. A duration of 70000, for instance,
// wraps by 65536 to the 4464 ticks its notice gives.
TEST(ScriptSlips, EachSlipIsNamedWithItsLineAndTheSoundIsSndpacks)
{
    for (const auto& c : slips) {
        SCOPED_TRACE(c.lines);
        temp_dir dir;
        file_write(dir / "s.ass", "tone\n" + c.lines);
        std::filesystem::copy(EXAMPLES "/game", dir / "game");
        // The reference object comes first. ASSERT leaves the test here on failure, since the last
        // comparison would have nothing to compare with.
        ASSERT_EQ(tool_run(SNDPACK, {"-i", "s.ass", "-o", "packed.aso"}, dir.path().string()).status, 0);

        tool_result render = tool_run(SNDRENDER, {"-i", "s.ass", "-o", "s.vgm"}, dir.path().string());
        EXPECT_EQ(render.status, 0);
        // The whole output is compared, so an empty notice means that the tool must print nothing
        // at all for blank lines and good notes.
        EXPECT_EQ(render.out, c.notice);
        tool_result put = tool_run(SNDGAME, {"-g", "game", "-p", "9", "-i", "s.ass"}, dir.path().string());
        EXPECT_EQ(put.status, 0);
        EXPECT_EQ(put.out, c.notice);
        // The sound is taken out of the game again as an object, because the bytes stored by -p
        // are what must equal sndpack's.
        ASSERT_EQ(tool_run(SNDGAME, {"-g", "game", "-x", "9", "-o", "back.aso"}, dir.path().string()).status, 0);
        EXPECT_EQ(file_read(dir / "back.aso"), file_read(dir / "packed.aso"));
    }
}

TEST(ScriptSlips, ALineBeforeTheFirstChannelIsASlipToo)
{
    temp_dir dir;
    file_write(dir / "s.ass", "# a sound\ntnoe\na, 254, 5, 30\ntone\na, 254, 5, 30\n");
    tool_result r = tool_run(SNDRENDER, {"-i", "s.ass", "-o", "s.vgm"}, dir.path().string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "main(): line 2: \"tnoe\" starts no channel: tone or noise?\n"
                     "main(): line 3: a note before the first channel is skipped: tone or noise first?\n");
}

TEST(ScriptSlips, TenOfThemAtMostThenACount)
{
    temp_dir dir;
    std::string script = "tone\n";
    for (int i = 0; i < 12; i++)
        script += "a, 254, 5, 30 ticks\n";
    file_write(dir / "many.ass", script);
    tool_result r = tool_run(SNDRENDER, {"-i", "many.ass", "-o", "many.vgm"}, dir.path().string());
    std::string expected;
    for (int line = 2; line < 12; line++)
        expected += "main(): line " + std::to_string(line) + ": duration \"30 ticks\" is not a number: it reads as 30\n";
    EXPECT_EQ(r.out, expected + "main(): 2 more lines are skipped or misread\n");
}

// Scripts written by sndunpack and sndimport must pass the same checks in silence, or users would
// get notices about lines they never typed.
TEST(ScriptSlips, ADecompiledOrImportedScriptDrawsNoNotice)
{
    temp_dir dir;
    ASSERT_EQ(tool_run(SNDPACK, {"-i", EXAMPLES "/chords.ass", "-o", "chords.aso"}, dir.path().string()).status, 0);
    ASSERT_EQ(tool_run(SNDUNPACK, {"-i", "chords.aso", "-o", "back.ass"}, dir.path().string()).status, 0);
    ASSERT_EQ(tool_run(SNDIMPORT, {"-i", EXAMPLES "/tune.mid", "-o", "tune.ass"}, dir.path().string()).status, 0);
    for (const char* script : {"back.ass", "tune.ass"}) {
        SCOPED_TRACE(script);
        tool_result r = tool_run(SNDRENDER, {"-i", script, "-o", "x.vgm"}, dir.path().string());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
    }
}

TEST(ScriptSlips, AMidiOrVgmFileIsNamedWithTheCommandThatMakesItASound)
{
    temp_dir dir;
    std::filesystem::copy(EXAMPLES "/game", dir / "game");
    // The tune is copied into the working folder so that the tool is given a bare name, which the
    // notice repeats in the command it suggests.
    file_write(dir / "tune.mid", file_read(EXAMPLES "/tune.mid"));
    ASSERT_EQ(tool_run(SNDRENDER, {"-i", EXAMPLES "/chords.ass", "-o", "theme.vgm"}, dir.path().string()).status, 0);
    // The shell needs the single quotes because the new name has a space. That space also tests
    // that the suggested command quotes its names.
    ASSERT_EQ(std::system(("gzip -c '" + dir / "theme.vgm" + "' > '" + dir / "my theme.vgz" + "'").c_str()), 0);
    std::string game_before = file_read(dir / "game/SNDDIR") + file_read(dir / "game/VOL.0");
    // Taken once all the inputs exist, so that a file left behind by a refused run, such as
    // out.wav, would show as a difference.
    std::string listing = dir.listing();

    struct refused {
        std::string input;
        std::string said;
    };
    // The suggested output keeps the input's name and changes its ending to .aso. Quotes appear
    // just in the case whose name has a space.
    const std::vector<refused> cases = {
        {"tune.mid", "main(): tune.mid is a MIDI file: sndimport -i tune.mid -o tune.aso makes it a sound\n"},
        {"theme.vgm", "main(): theme.vgm is a VGM file: sndimport -i theme.vgm -o theme.aso makes it a sound\n"},
        {"my theme.vgz",
         "main(): my theme.vgz is a gzipped VGM file: sndimport -i 'my theme.vgz' -o 'my theme.aso' makes it a "
         "sound\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        tool_result render = tool_run(SNDRENDER, {"-i", c.input, "-o", "out.wav"}, dir.path().string());
        EXPECT_EQ(render.status, 255);
        EXPECT_EQ(render.out, c.said);
        tool_result put = tool_run(SNDGAME, {"-g", "game", "-p", "9", "-i", c.input}, dir.path().string());
        EXPECT_EQ(put.status, 255);
        EXPECT_EQ(put.out, c.said);
        EXPECT_EQ(dir.listing(), listing);
        // The game's directory and VOL file are compared by content, since a refused put could
        // alter them without changing any file name.
        EXPECT_EQ(file_read(dir / "game/SNDDIR") + file_read(dir / "game/VOL.0"), game_before);
    }
}

}  // namespace
