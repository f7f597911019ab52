// Names in the tools' messages: a file's, a folder's, a value as typed, a
// name read from a game, each shown as the studio's log shows a request
// (terminal_safe), so that no escape sequence of a name reaches the
// terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/game_builder.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;

// Passed to game_builder's add below. The values 0 to 3 come from the order, so the names must not
// be rearranged.
enum { logic, picture, view, sound };

// Holds no slash, so it can serve as a single file or folder name as well as an option's value.
// The hex escape ends at the bracket, which is not a hex digit.
const std::string name = "x\x1b[31m\a\\y";          // ESC, BEL and a backslash
// The backslash is doubled so that a real one cannot be mistaken for the start of an escape. This
// string must be changed together with name.
const std::string shown = "x\\x1B[31m\\x07\\\\y";  // as a message shows it

// Carries its own status, because names are also shown by runs that succeed.
struct named_case {
    std::string program;
    std::vector<std::string> args;
    int status;
    std::string out;
};

// The cases run in order in one folder that the caller has filled, so files written by one are
// there for the next. Messages are expected on standard output, and standard error must stay
// empty.
void expect_said(const temp_dir& dir, const std::vector<named_case>& cases)
{
    for (const auto& c : cases) {
        // The program is part of the trace because several tools are given much the same
        // arguments.
        SCOPED_TRACE(c.program + args_label(c.args));
        tool_result r = tool_run(c.program, c.args, dir.path().string());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

// Sends the awkward name through inputs, outputs, folders, option values and stray arguments.
// Plain files stand beside the named ones, so that a case can have just one awkward name and its
// message shows where it came from.
TEST(Names, EachToolShowsTheNamesGivenItEscaped)
{
    temp_dir dir;
    file_write(dir / "in.ass", "tone\na, 254, 0, 30\n");
    file_write(dir / (name + ".ass"), "tone\na, 254, 0, 30\n");
    file_write(dir / (name + ".mid"), file_read(EXAMPLES "/tune.mid"));
    fs::copy(EXAMPLES "/game", dir / "game");
    // The folder's own name is awkward here while the files inside keep theirs, for the -v case
    // that reports the game's folder.
    fs::copy(EXAMPLES "/game", dir / (name + "game"));
    // sndunpack's case needs a packed sound, so nothing below is worth running if this fails.
    ASSERT_EQ(tool_run(SNDPACK, {"-i", "in.ass", "-o", "in.aso"}, dir.path().string()).status, 0);
    // The "no" in front makes a name that was never created, and being plain text it stays as it
    // is in the message. The reason at the end is the system's own text for a missing file.
    const std::string missing = "main(): unable to open input \"no" + shown + ".aso\": No such file or directory\n";
    const std::string no_folder = "main(): unable to open output \"no" + shown + "/out.wav\": No such file or directory\n";
    // The suggested command is escaped too, and its output is the input's name with .aso in place
    // of .mid. sndrender and sndgame must both give this same line.
    const std::string hint = "main(): " + shown + ".mid is a MIDI file: sndimport -i '" + shown + ".mid' -o '" + shown +
                             ".aso' makes it a sound\n";
    // sndpack and sndunpack remark on an argument they cannot place and still end with 0.
    const std::string stray = "what do you want me to do with this: \"" + shown + "\"?\n";
    // Where a message repeats a value, both places must be escaped: the -m case shows the name
    // once in the whole map and once as the channel that is wrong.
    expect_said(dir, {
        {SNDPACK, {"-v", "-i", name + ".ass", "-o", name + ".aso"}, 0,
         "main(): opening input file \"" + shown + ".ass\"\nmain(): parsing input file \"" + shown +
             ".ass\"\nmain(): opening output file \"" + shown + ".aso\"\nmain(): writing to output file \"" + shown +
             ".aso\"\n"},
        {SNDPACK, {"-i", "in.ass", "-o", "out.aso", name}, 0, stray},
        {SNDUNPACK, {"-i", "in.aso", "-o", "out.ass", name}, 0, stray},
        {SNDRENDER, {"-i", "in.ass", "-o", "out.wav", "-" + name}, 255,
         "param_parse(): invalid option \"-" + shown + "\".\n"},
        {SNDRENDER, {"-i", "no" + name + ".aso", "-o", "out.wav"}, 255, missing},
        {SNDRENDER, {"-i", name + ".mid", "-o", "out.wav"}, 255, hint},
        {SNDRENDER, {"-i", "in.ass", "-o", "no" + name + "/out.wav"}, 255, no_folder},
        {SNDRENDER, {"-i", "in.ass", "-o", "out.wav", "-r", name}, 255,
         "param_check(): -r " + shown + ": .wav takes 8000 to 192000\n"},
        {SNDRENDER, {"-i", "in.ass", "-o", "out.wav", "-c", name}, 255,
         "param_check(): -c " + shown + ": channels are digits 1 to 4, as 13 for channels 1 and 3\n"},
        {SNDRENDER, {"-i", "in.ass", "-o", "out.wav", "-a", name}, 255,
         "param_check(): -a " + shown + ": interpreters are versions 2 and 3, as 2.917 or 3.002.149, pc, or scummvm\n"},
        {SNDIMPORT, {"-i", "no" + name + ".aso", "-o", "out.ass"}, 255, missing},
        {SNDIMPORT, {"-i", name + ".mid", "-o", "no" + name + "/out.ass"}, 255,
         "main(): unable to open output \"no" + shown + "/out.ass\": No such file or directory\n"},
        {SNDIMPORT, {"-i", name + ".mid", "-o", "out.ass", "-m", "1/2/" + name}, 255,
         "param_check(): -m 1/2/" + shown + ": " + shown + " is not a MIDI channel 1 to 16\n"},
        {SNDIMPORT, {"-i", name + ".mid", "-o", "out.ass", "-n", name}, 255,
         "param_check(): -n " + shown + ": the noise takes a MIDI channel 1 to 16, or 0 for none\n"},
        {SNDIMPORT, {"-i", name + ".mid", "-o", "out.ass", "-t", name}, 255,
         "param_check(): -t " + shown + ": transpositions are whole semitones, -48 to 48\n"},
        {SNDIMPORT, {"-i", name + ".mid", "-o", "out.ass", "-A", "-s", name}, 255,
         "param_check(): -s " + shown + ": the arpeggio's step is 1 to 8 ticks\n"},
        {SNDGAME, {"-g", "no" + name, "-l"}, 255, "main(): unable to open the game folder \"no" + shown + "\"\n"},
        {SNDGAME, {"-g", name + "game", "-x", "1", "-o", "out.aso", "-v"}, 0,
         "main(): version 2 game in \"" + shown + "game\", 4 sound entries\n"},
        {SNDGAME, {"-g", "game", "-x", name, "-o", "out.wav"}, 255,
         "param_check(): -x " + shown + ": sounds are numbered 0 to 255, or all\n"},
        {SNDGAME, {"-g", "game", "-x", "all", "-o", "sounds", "-k", name}, 255,
         "param_check(): -k " + shown + ": kinds are aso, ass, vgm, wav, flac, ogg, opus, mp3, mid, svg or html\n"},
        {SNDGAME, {"-g", "game", "-p", "5", "-i", "no" + name + ".aso"}, 255, missing},
        {SNDGAME, {"-g", "game", "-p", "5", "-i", name + ".mid"}, 255, hint},
        {SNDGAME, {"-g", "game", "-x", "1", "-o", "no" + name + "/out.wav"}, 255, no_folder},
    });

    // -v names the input and the output it wrote
    tool_result r = tool_run(SNDRENDER, {"-v", "-i", name + ".ass", "-o", name + ".vgm"}, dir.path().string());
    EXPECT_EQ(r.status, 0);
    // The size is read from the file just written, so the test does not fix the length of a VGM.
    // The 30 ticks of the one note make 0.50 s, at 60 ticks a second, and the unused channels are
    // still listed.
    EXPECT_EQ(r.out, "main(): opening input file \"" + shown + ".ass\"\nmain(): parsing input file \"" + shown +
                         ".ass\"\n"
                         "main(): channel 1: 1 note, 30 ticks (0.50 s)\nmain(): channel 2: 0 notes, 0 ticks (0.00 s)\n"
                         "main(): channel 3: 0 notes, 0 ticks (0.00 s)\nmain(): channel 4: 0 notes, 0 ticks (0.00 s)\n"
                         "main(): wrote " + std::to_string(fs::file_size(dir / (name + ".vgm"))) + " bytes to \"" +
                         shown + ".vgm\"\n");
}

// Here the awkward name is not typed by the user but comes from the game's files, so it reaches
// the messages by another way than the arguments do.
TEST(Names, TheNamesOfAGamesFilesAreEscaped)
{
    // A version 3 game's files are named after its directory: sound 1's VOL file is missing.
    temp_dir dir;
    game_builder g(3, name);
    g.add(logic, 0, 0, std::vector<std::uint8_t>(20, 1)).add(sound, 1, 1, random_sound(1, 3));
    fs::create_directory(dir / "game");
    g.write(dir / "game");
    // The directory still points to the removed volume, so sound 1 stays listed but cannot be
    // read.
    fs::remove(dir / ("game/" + name + "VOL.1"));
    fs::create_directory(dir / "short");
    // A single byte, where a version 3 directory starts with 8 bytes of offsets. The game is
    // recognised by the file's name and then refused for its length.
    file_write(dir / ("short/" + name + "DIR"), "\x08");
    file_write(dir / "in.ass", "tone\na, 254, 0, 30\n");
    // The reason alone: each command below puts its own words around it.
    const std::string missing = shown + "VOL.1 is missing";
    // One damaged sound is treated differently by each command. Listing shows it and -x all skips
    // it, both with status 0, while asking for that very sound fails, and -p refuses to change a
    // damaged game at all.
    expect_said(dir, {
        {SNDGAME, {"-g", "game", "-l"}, 0,
         "interpreter unknown\nsound  vol   offset  stored  expanded  notes 1/2/3/noise  seconds\n"
         "    1  damaged: " + missing + "\n"},
        {SNDGAME, {"-g", "game", "-x", "1", "-o", "out.aso"}, 255, "main(): sound 1 is damaged: " + missing + "\n"},
        {SNDGAME, {"-g", "game", "-x", "all", "-o", "sounds"}, 0, "main(): sound 1 skipped: " + missing + "\n"},
        {SNDGAME, {"-g", "game", "-p", "2", "-i", "in.ass"}, 255,
         "main(): the game is damaged, nothing changed: sound 1: " + missing + " (-d clears a damaged sound entry)\n"},
        {SNDGAME, {"-g", "short", "-l"}, 255,
         "main(): " + shown + "DIR is damaged: shorter than its 8 bytes of section offsets\n"},
    });
}

}  // namespace
