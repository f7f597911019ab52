// sndgame renders what it extracts through sndrender's library: the same
// bytes sndrender writes from the extracted object, as the game's
// interpreter plays it; every sound to a kind, or one page in chromium.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/game_builder.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

// The values follow the order logic, picture, view, sound and are passed as the first argument of
// game_builder's add. This file adds one logic, for a whole game, and otherwise sounds.
enum { logic, picture, view, sound };

// The first word, read little-endian, is 0x000A, which the messages expected below quote. Such an
// object can be listed and extracted as .aso, but every rendering of it is skipped or refused.
const bytes other_hardware = {0x0A, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};

// A game in dir/game: sounds 1 and 2 (version 3: 2 compressed), a sound
// for other hardware as 4, and an interpreter file where one is named.
void game_lay(const temp_dir& dir, int version, const std::string& interpreter_file, const std::string& version_text)
{
    // No sound 0 or 3 is added, so the directory has gaps there. Its highest entry is sound 4,
    // which is why the verbose line further down counts 5 sound entries (0 to 4) in a game holding
    // three sounds.
    game_builder g(version);
    // The second argument of random_sound is the number of notes in each channel: 12 here and 9
    // for sound 2, which the browser test reads back as 12/12/12/12 and 9/9/9/9.
    g.add(logic, 0, 0, bytes(20, 1)).add(sound, 1, 0, random_sound(11, 12));
    g.add(sound, 2, 0, random_sound(12, 9), version == 3).add(sound, 4, 0, other_hardware);
    fs::create_directory(dir / "game");
    g.write(dir / "game");
    // With an empty name no file is written, and sndgame has nothing to learn the interpreter
    // from. That is how the cases with the notice about an unknown interpreter are made.
    if (!interpreter_file.empty())
        file_write(dir / ("game/" + interpreter_file), "an interpreter's data: Version " + version_text + "\n");
}

// The program starts in the temporary folder, so the relative names in the arguments, "game" among
// them, resolve there and the outputs land beside the game.
tool_result run(const temp_dir& dir, const std::string& program, const std::vector<std::string>& args)
{
    return tool_run(program, args, dir.path().string());
}

TEST(SndgameRender, EachKindIsWhatSndrenderMakesOfTheExtractedObject)
{
    // When as is empty, sndgame has to find the version in the game's own file, while sndrender,
    // which sees just an object, must be told it through sndrender_as. Equal output then shows
    // that sndgame found the right one.
    struct game_case {
        std::string label;
        int version;
        std::string file, version_text;
        std::vector<std::string> as;  // what sndgame is told
        std::string sndrender_as;     // what sndrender is given for the heard kinds
        std::string notice;
    };
    const std::vector<game_case> cases = {
        {"version 2 as its interpreter", 2, "AGIDATA.OVL", "2.917", {}, "2.917", ""},
        {"version 3 as its interpreter", 3, "agi", "3.002.149", {}, "3.002.149", ""},
        {"version 2 on the PC speaker", 2, "AGIDATA.OVL", "2.917", {"-a", "pc"}, "pc", ""},
        {"no interpreter file: as written", 2, "", "", {}, "",
         "main(): the game's interpreter is unknown: its sounds play as written; -a VERSION (as 2.917) or -a pc "
         "chooses one\n"},
    };
    const std::vector<std::string> kinds = {".vgm", ".wav", ".flac", ".ogg", ".opus", ".mp3", ".mid", ".svg", ".html"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        temp_dir dir;
        game_lay(dir, c.version, c.file, c.version_text);
        // Extracted once before the kinds are tried: this object is the input of each sndrender
        // run below, so nothing after it makes sense if it fails.
        ASSERT_EQ(run(dir, SNDGAME, {"-g", "game", "-x", "2", "-o", "sound.2.aso"}).status, 0);
        for (const auto& kind : kinds) {
            SCOPED_TRACE(kind);
            std::vector<std::string> args = {"-g", "game", "-x", "2", "-o", "game" + kind};
            args.insert(args.end(), c.as.begin(), c.as.end());
            // The .html page counts as heard because it carries sound. MIDI and SVG output depends
            // on no interpreter, so neither program gets -a for them.
            bool heard = kind != ".mid" && kind != ".svg";
            if (!heard && !c.as.empty())
                continue;  // -a with them is refused
            tool_result r = run(dir, SNDGAME, args);
            EXPECT_EQ(r.status, 0) << r.out;
            // The notice about an unknown interpreter belongs to kinds where the choice can be
            // heard. For .mid and .svg the output must stay empty even in the game without an
            // interpreter file.
            EXPECT_EQ(r.out, heard ? c.notice : "");
            std::vector<std::string> direct = {"-i", "sound.2.aso", "-o", "direct" + kind};
            if (heard && !c.sndrender_as.empty())
                direct.insert(direct.end(), {"-a", c.sndrender_as});
            ASSERT_EQ(run(dir, SNDRENDER, direct).status, 0);
            // The files are compared inside EXPECT_TRUE, so a mismatch reports false instead of
            // printing two binary files. The two outputs have different names, so a name written
            // into the bytes would show up here too.
            EXPECT_TRUE(file_read(dir / ("game" + kind)) == file_read(dir / ("direct" + kind)));
        }
    }
}

TEST(SndgameRender, EverySoundToAKind)
{
    temp_dir dir;
    // The interpreter file is named in upper case here and in lower case in the test above; both
    // must be found.
    game_lay(dir, 3, "AGI", "3.002.149");
    for (const std::string kind : {"wav", "mid"}) {
        SCOPED_TRACE(kind);
        tool_result r = run(dir, SNDGAME, {"-g", "game", "-x", "all", "-o", "sounds-" + kind, "-k", kind, "-r", "22050"});
        EXPECT_EQ(r.status, 0);
        // A sound that can't be rendered is reported and passed over, and the run still succeeds.
        // Sound 3 is a gap in the directory, so it isn't mentioned.
        EXPECT_EQ(r.out, "main(): sound 4 skipped: for other sound hardware\n");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir / ("sounds-" + kind)))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives entries in no particular order, so the names are sorted before
        // they are compared.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"sound.1." + kind, "sound.2." + kind}));
        for (int n : {1, 2}) {
            std::string object = "sound." + std::to_string(n) + ".aso";
            ASSERT_EQ(run(dir, SNDGAME, {"-g", "game", "-x", std::to_string(n), "-o", object}).status, 0);
            std::vector<std::string> direct = {"-i", object, "-o", "direct." + kind, "-r", "22050"};
            // sndgame took the version from the AGI file, but sndrender has just the object and
            // needs it spelled out. For .mid the version plays no part, so -a is left off.
            if (kind == "wav")
                direct.insert(direct.end(), {"-a", "3.002.149"});
            ASSERT_EQ(run(dir, SNDRENDER, direct).status, 0);
            EXPECT_TRUE(file_read(dir / ("sounds-" + kind + "/sound." + std::to_string(n) + "." + kind)) ==
                        file_read(dir / ("direct." + kind)));
        }
    }
}

// -x N -o - writes the WAV that -o file.wav would to a pipe, and says on
// standard error what it says on standard output to a file.
TEST(SndgameRender, OneSoundAsAWavOnStandardOutput)
{
    // The field said is checked twice: on standard output when a file is written, and on standard
    // error when the WAV goes down the pipe, since a message among the samples would spoil them.
    struct pipe_case {
        std::string label;
        std::string version;  // the game's interpreter, "" for none
        std::string dash;
        std::vector<std::string> options;
        std::string said;
    };
    const std::vector<pipe_case> cases = {
        {"as the game's interpreter", "2.917", "-", {}, ""},
        {"-a, -r and -c as for a file", "2.917", "-.WAV", {"-a", "pc", "-r", "22050", "-c", "13", "-v"},
         "main(): version 2 game in \"game\", 5 sound entries\n"},
        {"the interpreter unknown", "", "-", {},
         "main(): the game's interpreter is unknown: its sounds play as written; -a VERSION (as 2.917) or -a pc "
         "chooses one\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        temp_dir dir;
        game_lay(dir, 2, c.version.empty() ? "" : "AGIDATA.OVL", c.version);
        std::vector<std::string> args = {"-g", "game", "-x", "2", "-o", "file.wav"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        tool_result file = run(dir, SNDGAME, args);
        ASSERT_EQ(file.status, 0);
        EXPECT_EQ(file.out, c.said);
        // Without pipefail bash would return the status of cat, and a failing sndgame would pass
        // as a success. The options are joined with plain spaces, so none of them may hold a space
        // or a character special to the shell.
        std::string command = "set -o pipefail; " + std::string(SNDGAME) + " -g game -x 2 -o " + c.dash;
        for (const auto& option : c.options)
            command += " " + option;
        // Going through cat makes standard output a real pipe, which can't be seeked, unlike a
        // redirection to a file.
        tool_result piped = run(dir, "/bin/bash", {"-c", command + " | cat > piped.wav"});
        EXPECT_EQ(piped.status, 0);
        EXPECT_EQ(piped.err, c.said);
        EXPECT_TRUE(file_read(dir / "piped.wav") == file_read(dir / "file.wav"));
    }

    // Refused, the run says so on standard error and writes nothing to the pipe.
    temp_dir dir;
    game_lay(dir, 2, "AGIDATA.OVL", "2.917");
    // The refusals come from different stages: parsing, checking the parameters, and looking into
    // the game. In the -chanels case parsing itself fails, after -OUTPUT - was read, and the
    // message must still keep off standard output.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refusals = {
        {{"-x", "2", "-o", "-.ogg"}, "param_check(): only a WAV goes to standard output\n"},
        {{"-x", "all", "-o", "-"},
         "param_check(): -x all writes a folder, or one page (.html), not to standard output\n"},
        {{"-x", "2", "-o", "-", "-r", "1"}, "param_check(): -r 1: .wav takes 8000 to 192000\n"},
        {{"-x", "2", "-OUTPUT", "-", "-chanels", "1"}, "param_parse(): invalid option \"-chanels\".\n"},
        {{"-x", "3", "-o", "-"}, "main(): no sound 3 in the game\n"},
        {{"-x", "4", "-o", "-"}, "main(): sound 4 is for other sound hardware: extract it as .aso\n"},
    };
    for (const auto& [options, message] : refusals) {
        std::vector<std::string> args = {"-g", "game"};
        args.insert(args.end(), options.begin(), options.end());
        SCOPED_TRACE(args_label(args));
        tool_result r = run(dir, SNDGAME, args);
        EXPECT_EQ(r.status, 255);
        // Whatever reads the pipe would take text here for audio, so a refused run must leave it
        // empty.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message);
    }
    // pty_run.py gives sndgame a terminal as standard output. The expected line ends in \r\n
    // because the terminal turns each newline into that pair.
    tool_result terminal =
        run(dir, PYTHON, {TEST_TOOLS "/pty_run.py", "--stdout", SNDGAME, "-g", "game", "-x", "2", "-o", "-"});
    EXPECT_EQ(terminal.status, 255);
    EXPECT_EQ(terminal.out, "main(): standard output is a terminal: name a file or pipe to a player\r\n");
    // The game is still alone in the folder, so no refused run left an output behind, not even a
    // file named "-".
    EXPECT_EQ(dir.listing(), "game\n");
}

TEST(SndgameRender, TheWholeGameOnOnePageInABrowser)
{
    temp_dir dir;
    game_lay(dir, 2, "AGIDATA.OVL", "2.936");
    // sound 3 points past the end of VOL.0: a damaged entry
    std::string snddir = file_read(dir / "game/SNDDIR");
    // Entry 3 starts at byte 3 * 3 = 9. Its three bytes hold the VOL number in the top four bits
    // and the offset in the other twenty: 0F 00 00 is VOL.0 at 0xF0000. The length is given
    // because the string would otherwise end at the first zero byte.
    snddir.replace(9, 3, std::string("\x0F\x00\x00", 3));
    file_write(dir / "game/SNDDIR", snddir);
    tool_result r = run(dir, SNDGAME, {"-g", "game", "-x", "all", "-o", "page.html"});
    ASSERT_EQ(r.status, 0) << r.out;
    // Sounds 3 and 4 can't be played, yet nothing is printed: the page itself says why in their
    // sections, unlike the folder output, which reports skipped sounds.
    EXPECT_EQ(r.out, "");
    // The two sounds last about 26.35 s. As 16-bit mono samples at just 8000 Hz they would take
    // 421,600 bytes, so the limit holds only while the page carries compressed audio.
    EXPECT_LT(fs::file_size(dir / "page.html"), 400'000u);

    fs::copy_file(TEST_TOOLS "/game_page_probe.html", dir / "probe.html");
    // The probe reports what the browser made of the page. Its last line checks that starting the
    // second sound pauses the first, so two never play together.
    std::string result = probe_result(CHROMIUM, dir.path().string(), "probe.html", 15000);
    // Ogg Opus keeps the encoder's 6.5 ms of lookahead in its length
    EXPECT_EQ(result,
              "title game sounds\n"
              "heading game: interpreter 2.936\n"
              "sound 1: 14.60 s, notes 12/12/12/12 | duration 14.61\n"
              "sound 2: 11.75 s, notes 9/9/9/9 | duration 11.76\n"
              "sound 3: damaged: offset 0xF0000 lies past the end of VOL.0 | no player\n"
              "sound 4: for other sound hardware (first word 0x000A) | no player\n"
              "after a click on the second roll: 0.00 1.00\n"
              "paused when the second starts: yes no\n");
}

// The example game's sound 2 ends its noise beats in rests: 35 notes, 18
// of them heard.  The listing, each section's heading and its roll's
// legend give the notes each channel holds; the page's playing-position
// line runs over the lanes alone, and the texts fit the pictures, as
// chromium lays them out.
TEST(SndgameRender, TheListingThePageAndItsRollsCountTheSameNotes)
{
    temp_dir dir;
    fs::copy(EXAMPLES "/game", dir / "game", fs::copy_options::recursive);
    tool_result list = run(dir, SNDGAME, {"-g", "game", "-l"});
    ASSERT_EQ(list.status, 0) << list.out;
    ASSERT_EQ(run(dir, SNDGAME, {"-g", "game", "-x", "all", "-o", "page.html"}).status, 0);
    std::string page = file_read(dir / "page.html");

    using counts = std::map<int, std::string>;  // sound: "tone 1/tone 2/tone 3/noise"
    counts listed, headed, legends;
    // A match begins with the newline before its row and stops at the space after the counts,
    // which leaves the next newline for the next match. Rows without four counts, such as damaged
    // ones, don't match.
    const std::regex listing_line(R"((?:^|\n) *(\d+) +\d+ +0x[0-9A-F]+ +\d+ +\d+ +(\d+/\d+/\d+/\d+) )");
    for (std::sregex_iterator m(list.out.begin(), list.out.end(), listing_line), end; m != end; ++m)
        listed[std::stoi((*m)[1])] = (*m)[2];
    const std::regex heading(R"(<h2>sound (\d+): [0-9.]+ s, notes (\d+/\d+/\d+/\d+)</h2>)");
    // The number may be followed by a comma, as in "35 notes, 18 heard", or directly by the
    // closing tag. The group takes the notes held, not the notes heard.
    const std::regex legend(R"(>(?:tone [123]|noise): (\d+) notes?[,<])");
    for (std::sregex_iterator m(page.begin(), page.end(), heading), end; m != end; ++m) {
        int n = std::stoi((*m)[1]);
        headed[n] = (*m)[2];
        // The section runs from this heading to the first </svg> after it. Without that cut the
        // legends of later sounds would be added to this one's.
        std::string section = page.substr(static_cast<std::size_t>(m->position()));
        section = section.substr(0, section.find("</svg>"));
        // The four legends are joined in the order they stand in the picture, so 5, 5, 5 and 35
        // become "5/5/5/35", the form the listing uses.
        for (std::sregex_iterator c(section.begin(), section.end(), legend); c != end; ++c)
            legends[n] += (legends[n].empty() ? "" : "/") + (*c)[1].str();
    }
    // The literal counts come first because three empty maps would also equal each other if the
    // patterns stopped matching.
    EXPECT_EQ(listed, (counts{{1, "15/0/0/0"}, {2, "5/5/5/35"}, {3, "8/0/0/0"}}));
    EXPECT_EQ(headed, listed);
    EXPECT_EQ(legends, listed);
    EXPECT_NE(page.find(">noise: 35 notes, 18 heard</text>"), std::string::npos);

    fs::copy_file(TEST_TOOLS "/lanes_probe.html", dir / "probe.html");
    EXPECT_EQ(probe_result(CHROMIUM, dir.path().string(), "probe.html", 2000),
              "crossed: none | outside: none\n"
              "crossed: 2, 0 | outside: none\n"  // the settings written on the noise notes
              "crossed: none | outside: none\n");
}

}  // namespace
