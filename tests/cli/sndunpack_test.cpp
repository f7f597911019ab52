// sndunpack run as a subprocess: standard output, exit status and the
// script's bytes, compared exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/golden.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;

// Each test runs the tool in its own temporary folder and judges what it leaves there as well as
// what it prints. The first two hand whole fixture folders to shared helpers; the rest build their
// input by copying one known object or assembling bytes, then go through sndunpack(). Relative
// names in the arguments therefore resolve inside the temporary folder.
const std::string usage =
    "sndunpack v1.0 by Orlendt\n"
    "decompile agi sound objects (.aso) to agi sound scripts (.ass)\n"
    "(no.. i don't think the names are funny.)\n"
    "\n"
    "-i, -input = input object name\n"
    "-o, -output = output script name\n"
    "-t, -type = type of info to represent notes (not implemented yet)\n"
    "-h, -help = print the help message\n"
    "-v, -verbose = print interesting messages that correspond with the current activity.\n";

const fs::path fixtures = fs::path(FIXTURES) / "sndunpack";

tool_result sndunpack(const temp_dir& dir, const std::vector<std::string>& args)
{
    return tool_run(SNDUNPACK, args, dir.path().string());
}

// The pair worked.aso and worked.ass in this folder is also read by name in later tests, so
// renaming it breaks them.
TEST(Sndunpack, GoldenObjectsGiveTheirExactScripts)
{
    expect_golden(SNDUNPACK, fixtures / "good", ".aso", ".ass");
}

TEST(Sndunpack, ObjectsThatDoNotFitTheirHeaderAreRefused)
{
    expect_refused(SNDUNPACK, fixtures / "bad", ".aso", ".ass");
}

TEST(Sndunpack, CommandLines)
{
    struct command_case {
        std::vector<std::string> args;
        std::string out;
        bool writes;
    };
    // When both names are absent the two messages come in this order, ahead of the usage text.
    const std::string no_input = "param_check(): input file not defined\n\n";
    const std::string no_output = "param_check(): output file not defined\n\n";
    // An invalid option ends parsing: after "-x" the "-o" is never read, so the output counts as
    // undefined. A stray word or a dangling "-t" is only reported, and the script is still
    // written.
    const std::vector<command_case> cases = {
        {{}, no_input + no_output + usage, false},
        {{"-h"}, usage, false},
        {{"-HELP", "-i", "in.aso", "-o", "out.ass"}, usage, false},
        {{"-o", "out.ass"}, no_input + usage, false},
        {{"-i", "in.aso", "-o", "out.ass", "-t", "note"}, "", true},
        {{"-i", "in.aso", "-o", "out.ass", "-v"}, "", true},
        {{"-i", "in.aso", "stray", "-Type", "x", "-output", "out.ass"},
         "what do you want me to do with this: \"stray\"?\n", true},
        {{"-i", "in.aso", "-x", "-o", "out.ass"}, "param_parse(): invalid option \"-x\".\n" + no_output + usage, false},
        {{"-i", "in.aso", "-o", "out.ass", "-t"}, "param_parse(): dangling option \"-t\" with no data.\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(args_label(c.args));
        temp_dir dir;
        fs::copy_file(fixtures / "good/worked.aso", dir / "in.aso");
        tool_result r = sndunpack(dir, c.args);
        // Even a rejected command line exits with 0, so only the text and the absence of out.ass
        // tell it from a success.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(fs::exists(dir / "out.ass"), c.writes);
        if (c.writes) {
            EXPECT_EQ(file_read(dir / "out.ass"), file_read(fixtures / "good/worked.ass"));
        }
    }
}

TEST(Sndunpack, InputAndOutputFaults)
{
    struct fault_case {
        std::string input, output, out;
    };
    // /dev/full opens normally and fails only when written to, which reaches the write error
    // rather than the open error.
    const std::vector<fault_case> cases = {
        {"missing.aso", "out.ass", "main(): unable to open input\n"},
        {"folder", "out.ass", "main(): unable to open input\n"},
        {"in.aso", "no/such/folder/out.ass", "main(): unable to open output\n"},
        {"in.aso", "folder", "main(): unable to open output\n"},
        {"in.aso", "/dev/full", "main(): unable to write output\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.output);
        temp_dir dir;
        fs::copy_file(fixtures / "good/worked.aso", dir / "in.aso");
        fs::create_directory(dir / "folder");
        tool_result r = sndunpack(dir, {"-i", c.input, "-o", c.output});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, c.out);
        // A failed run must leave no new entry behind, neither here nor inside the folder given as
        // output.
        EXPECT_EQ(dir.listing(), "folder\nin.aso\n");
        EXPECT_TRUE(fs::is_empty(dir / "folder"));
    }
}

TEST(Sndunpack, SamePathForInputAndOutputLoadsTheObjectFirst)
{
    temp_dir dir;
    fs::copy_file(fixtures / "good/worked.aso", dir / "song");
    // Opening the output first would truncate the object before it was read.
    EXPECT_EQ(sndunpack(dir, {"-i", "song", "-o", "song"}).status, 0);
    EXPECT_EQ(file_read(dir / "song"), file_read(fixtures / "good/worked.ass"));
    EXPECT_EQ(dir.listing(), "song\n");
}

TEST(Sndunpack, LengthsPastThirtyTwoBitsArePrintedWhole)
{
    // A noise channel of 32,770 notes of 65,534 ticks: 2,147,549,180 ticks in all.
    constexpr int notes = 32770;
    // Four little-endian offsets, 8, 10, 12 and 14, then three channels holding just their FF FF
    // end mark. The explicit length keeps the zero bytes, which would otherwise end the string.
    std::string object("\x08\x00\x0A\x00\x0C\x00\x0E\x00\xFF\xFF\xFF\xFF\xFF\xFF", 14);
    // FE FF is 65,534, the longest duration that is not the end mark. 32,769 such notes total
    // 2,147,483,646, which still fits a signed 32-bit integer; one more does not.
    for (int i = 0; i < notes; i++)
        object += std::string("\xFE\xFF\x00\xE4\xF0", 5);
    object += "\xFF\xFF";
    temp_dir dir;
    file_write(dir / "long.aso", object);
    ASSERT_EQ(sndunpack(dir, {"-i", "long.aso", "-o", "long.ass"}).status, 0);
    std::string script = file_read(dir / "long.ass");
    EXPECT_NE(script.find("# tone 4 @ 0x0000000E\nnoise\nw,      0,      0,  65534\n  "), std::string::npos);
    // At 60 ticks a second, 2,147,549,180 ticks give 35,792,486.33 s.
    EXPECT_TRUE(script.ends_with("# length = 2147549180 (35792486.33 s)\n\n\n")) << script.substr(script.size() - 60);
}

}  // namespace
