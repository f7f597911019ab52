// sndpack run as a subprocess: standard output, exit status and the
// object's bytes, compared exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/golden.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;

const std::string usage =
    "sndpack by Orlendt\n"
    "convert agi sound scripts (.ass) to agi sound objects (.aso)\n"
    "(no.. i don't think the names are funny.)\n"
    "\n"
    "-i, -input = input script name\n"
    "-o, -output = output object name\n"
    "-h, -help = print the help message\n"
    "-v, -verbose = print interesting messages that correspond with the current activity.\n";
const std::string no_input = "param_check(): input file not defined\n\n";
const std::string no_output = "param_check(): output file not defined\n\n";
// SamePathForInputAndOutputReadsTheScriptFirst compares this script's object with the fixture
// worked.aso, so the two have to change together. The second tone line has no letter and goes on
// with the f of the line before.
const std::string worked_script = "tone\nf, 440, 5, 30\n494, 5, 30\nnoise\nw, 3, 0, 60\n";

// The tool runs inside the case's own folder, so the plain file names in the arguments, and in the
// messages that quote them, are relative to it.
tool_result sndpack(const temp_dir& dir, const std::vector<std::string>& args)
{
    return tool_run(SNDPACK, args, dir.path().string());
}

TEST(Sndpack, GoldenScriptsGiveTheirExactObjects)
{
    expect_golden(SNDPACK, fs::path(FIXTURES) / "sndpack/good", ".ass", ".aso");
}

TEST(Sndpack, BadScriptsAreRefusedAndTouchNoOutput)
{
    expect_refused(SNDPACK, fs::path(FIXTURES) / "sndpack/bad", ".ass", ".aso");
}

// The exit status is 0 even when only the usage text is printed, so whether out.aso appears is
// what tells a conversion from a refusal.
TEST(Sndpack, CommandLines)
{
    struct command_case {
        std::vector<std::string> args;
        std::string out;
        bool writes;
    };
    // An unknown option ends the reading of arguments: -q before -o leaves the output undefined,
    // while after both names the conversion still goes ahead. An -i takes whatever follows as its
    // value, so in "-i -o out.aso" the input is named "-o" and only the output is missing. Option
    // names match in either case.
    const std::vector<command_case> cases = {
        {{}, no_input + no_output + usage, false},
        {{"-h"}, no_input + no_output + usage, false},
        {{"-h", "-i", "in.ass", "-o", "out.aso"}, usage, false},
        {{"-i", "in.ass"}, no_output + usage, false},
        {{"-i", "in.ass", "-o", "out.aso", "extra"}, "what do you want me to do with this: \"extra\"?\n", true},
        {{"-i", "in.ass", "-q", "-o", "out.aso"},
         "param_parse(): invalid option \"-q\".\n" + no_output + usage, false},
        {{"-i", "in.ass", "-o", "out.aso", "-q"}, "param_parse(): invalid option \"-q\".\n", true},
        {{"-i", "-o", "out.aso"}, no_output + usage, false},
        {{"-INPUT", "in.ass", "-Output", "out.aso", "-V"},
         "main(): opening input file \"in.ass\"\n"
         "main(): parsing input file \"in.ass\"\n"
         "main(): opening output file \"out.aso\"\n"
         "main(): writing to output file \"out.aso\"\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(args_label(c.args));
        temp_dir dir;
        file_write(dir / "in.ass", worked_script);
        tool_result r = sndpack(dir, c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(fs::exists(dir / "out.aso"), c.writes);
    }
}

TEST(Sndpack, InputAndOutputFaults)
{
    struct fault_case {
        std::string input, output;
        std::string out;
    };
    const std::string opening = "main(): opening input file \"in.ass\"\n"
                                "main(): parsing input file \"in.ass\"\n";
    // /dev/full opens normally and fails when written to, which reaches the write error that the
    // other rows cannot. The runs use -v, so the messages also show how far the tool got.
    const std::vector<fault_case> cases = {
        {"missing.ass", "out.aso", "main(): opening input file \"missing.ass\"\nmain(): unable to open input\n"},
        {"folder", "out.aso", "main(): opening input file \"folder\"\nmain(): unable to open input\n"},
        {"in.ass", "no/such/folder/out.aso",
         opening + "main(): opening output file \"no/such/folder/out.aso\"\nmain(): unable to open output\n"},
        {"in.ass", "folder", opening + "main(): opening output file \"folder\"\nmain(): unable to open output\n"},
        {"in.ass", "/dev/full",
         opening + "main(): opening output file \"/dev/full\"\nmain(): writing to output file \"/dev/full\"\n"
                   "main(): unable to write output\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.output);
        temp_dir dir;
        file_write(dir / "in.ass", worked_script);
        fs::create_directory(dir / "folder");
        tool_result r = sndpack(dir, {"-v", "-i", c.input, "-o", c.output});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, c.out);
        // The listing must be the same as before the run, so a failed output leaves no file
        // behind; the next check looks inside the folder as well.
        EXPECT_EQ(dir.listing(), "folder\nin.ass\n");
        EXPECT_TRUE(fs::is_empty(dir / "folder"));
    }
}

TEST(Sndpack, SamePathForInputAndOutputReadsTheScriptFirst)
{
    temp_dir dir;
    file_write(dir / "song", worked_script);
    tool_result r = sndpack(dir, {"-i", "song", "-o", "song"});
    EXPECT_EQ(r.status, 0);
    // Opening the output before the script was read would empty the file they share, and the
    // object would not match.
    EXPECT_EQ(file_read(dir / "song"), file_read(fs::path(FIXTURES) / "sndpack/good/worked.aso"));
    EXPECT_EQ(dir.listing(), "song\n");
}

// A whole tone channel of count notes, 5 bytes each in the object. The first note is part of the
// opening text, so count must be at least 1, and the loop adds the other count - 1.
std::string tone_notes(int count)
{
    std::string notes = "tone\na, 100, 2, 3\n";
    for (int i = 1; i < count; i++)
        notes += "100, 2, 3\n";
    return notes;
}

TEST(Sndpack, LargestSoundFitsAndALongerOneIsRefused)
{
    temp_dir dir;
    // 13,000 notes over four channels: 8 + 65,000 + 8 bytes.
    std::string script = tone_notes(3250) + tone_notes(3250) + tone_notes(3250) + "noise\nw, 1, 2, 3\n";
    // Starts at 1 because the noise channel's first note is already in the script.
    for (int i = 1; i < 3250; i++)
        script += "2, 3, 4\n";
    file_write(dir / "big.ass", script);
    tool_result big = sndpack(dir, {"-i", "big.ass", "-o", "big.aso"});
    EXPECT_EQ(big.status, 0);
    EXPECT_EQ(big.out, "");
    std::string object = file_read(dir / "big.aso");
    ASSERT_EQ(object.size(), 65016u);
    // The header is four channel starts, low byte first. A channel takes 5 x 3250 + 2 = 16,252
    // bytes, so they start at 8, 16,260 (0x3F84), 32,512 (0x7F00) and 48,764 (0xBE7C).
    EXPECT_EQ(object.substr(0, 8), std::string("\x08\x00\x84\x3F\x00\x7F\x7C\xBE", 8));

    // Channel 2 would start at 8 + 5 x 13,107 + 2 = 65,545.
    file_write(dir / "long.ass", tone_notes(13107) + tone_notes(1));
    file_write(dir / "long.aso", "old object");
    tool_result refused = sndpack(dir, {"-v", "-i", "long.ass", "-o", "long.aso"});
    EXPECT_EQ(refused.status, 255);
    EXPECT_EQ(refused.out, "main(): opening input file \"long.ass\"\n"
                           "main(): parsing input file \"long.ass\"\n"
                           "main(): sound too long: channel 2 would start past byte 65535\n");
    EXPECT_EQ(file_read(dir / "long.aso"), "old object");

    // Only where channels start is limited: the noise channel may run past 64 KiB.
    file_write(dir / "noise.ass", tone_notes(13104) + "noise\nw, 1, 2, 3\n2, 3, 4\n");
    EXPECT_EQ(sndpack(dir, {"-i", "noise.ass", "-o", "noise.aso"}).status, 0);
    // Channel 1 ends at 8 + 65,520 + 2 = 65,530. Channels 2 and 3 are empty, two bytes of end mark
    // each, so the noise starts at 65,534 and still fits its 16-bit field. Its two notes and end
    // mark bring the file to 65,546 bytes.
    EXPECT_EQ(fs::file_size(dir / "noise.aso"), 8u + 5 * 13104 + 2 + 2 + 2 + 10 + 2);
    EXPECT_EQ(dir.listing(), "big.aso\nbig.ass\nlong.aso\nlong.ass\nnoise.aso\nnoise.ass\n");
}

TEST(Sndpack, ExamplesCompileWithoutANotice)
{
    int examples = 0;
    for (const auto& entry : fs::directory_iterator(EXAMPLES)) {
        if (entry.path().extension() != ".ass")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        temp_dir dir;
        tool_result r = sndpack(dir, {"-i", entry.path().string(), "-o", "out.aso"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        // An object without notes is 16 bytes, the 8-byte header and four end marks, so anything
        // larger holds at least one note.
        EXPECT_GT(fs::file_size(dir / "out.aso"), 16u);
        examples++;
    }
    // Guards against passing on a folder where the loop found no scripts to compile.
    EXPECT_GE(examples, 2);
}

}  // namespace
