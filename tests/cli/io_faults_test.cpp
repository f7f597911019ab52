// Every tool against the file system's faults: a failed run says so, exits
// with 255 and leaves every file as it was, and no run leaves a temporary
// file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;

struct tool {
    std::string label;
    std::string program;
    std::string fixture;    // a good input, under the fixtures folder
    std::string bad_input;  // what the tool refuses
    std::string bad_message;
    std::string ending;     // of the output
};

const std::vector<tool> tools = {
    {"sndpack", SNDPACK, "sndpack/good/worked.ass", "tone\nA, 1, 2, 3\n",
     "script_read(): invalid note type 'A' @ 2\n", ".aso"},
    {"sndunpack", SNDUNPACK, "sndunpack/good/worked.aso", "\x08", "main(): input is too short for a sound object\n",
     ".ass"},
    {"sndrender vgm", SNDRENDER, "sndunpack/good/worked.aso", "\x08",
     "main(): input is too short for a sound object\n", ".vgm"},
    {"sndrender wav", SNDRENDER, "sndunpack/good/worked.aso", "\x08",
     "main(): input is too short for a sound object\n", ".wav"},
};

struct fault {
    std::string label;
    std::string input;   // in the test's folder
    std::string output;  // the output's name without its ending
    std::string message;
};

class IoFaults : public testing::Test {
protected:
    // The folder every case starts from: the good input, a bad one, an
    // unreadable one, an old output, a folder named like an output and
    // a link to /dev/full.
    void lay_out(const temp_dir& dir, const tool& t)
    {
        fs::copy_file(fs::path(FIXTURES) / t.fixture, dir / "in");
        file_write(dir / "bad", t.bad_input);
        fs::copy_file(dir / "in", dir / "locked");
        fs::permissions(dir / "locked", fs::perms::none);
        file_write(dir / ("old" + t.ending), "old output");
        fs::create_directory(dir / ("folder" + t.ending));
        fs::create_symlink("/dev/full", dir / ("full" + t.ending));
    }

    const std::string layout_listing(const tool& t)
    {
        return "bad\nfolder" + t.ending + "\nfull" + t.ending + "\nin\nlocked\nold" + t.ending + "\n";
    }
};

TEST_F(IoFaults, FailedRunsChangeNothing)
{
    const std::vector<fault> faults = {
        {"full disk", "in", "full", "main(): unable to write output\n"},
        {"no such folder", "in", "no/such/folder/out", "main(): unable to open output\n"},
        {"output is a folder", "in", "folder", "main(): unable to open output\n"},
        {"missing input", "missing", "old", "main(): unable to open input\n"},
        {"unreadable input", "locked", "old", "main(): unable to open input\n"},
        {"input is a folder", "folder", "old", "main(): unable to open input\n"},
        {"bad input", "bad", "old", ""},
    };
    for (const tool& t : tools) {
        for (const fault& f : faults) {
            SCOPED_TRACE(t.label + ", " + f.label);
            if (f.label == "unreadable input" && ::geteuid() == 0)
                continue;  // root reads it all the same
            temp_dir dir;
            lay_out(dir, t);
            tool_result r = tool_run(t.program, {"-i", f.input + (f.input == "folder" ? t.ending : ""),
                                                 "-o", f.output + t.ending},
                                     dir.path().string());
            EXPECT_EQ(r.status, 255);
            if (f.label == "bad input") {
                EXPECT_EQ(r.out, t.bad_message);
            } else if (!f.message.empty()) {
                EXPECT_EQ(r.out, f.message);
            }
            EXPECT_EQ(dir.listing(), layout_listing(t));
            EXPECT_EQ(file_read(dir / ("old" + t.ending)), "old output");
            EXPECT_TRUE(fs::is_empty(dir / ("folder" + t.ending)));
        }
    }
}

TEST_F(IoFaults, SamePathForInputAndOutput)
{
    for (const tool& t : tools) {
        SCOPED_TRACE(t.label);
        temp_dir dir;
        std::string same = "same" + t.ending;
        fs::create_directory(dir / "copy");
        fs::copy_file(fs::path(FIXTURES) / t.fixture, dir / same);
        fs::copy_file(fs::path(FIXTURES) / t.fixture, dir / ("copy/" + same));
        std::string expected = "expected" + t.ending;
        ASSERT_EQ(tool_run(t.program, {"-i", "copy/" + same, "-o", expected}, dir.path().string()).status, 0);
        tool_result r = tool_run(t.program, {"-i", same, "-o", same}, dir.path().string());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(file_read(dir / same), file_read(dir / expected));
        EXPECT_EQ(dir.listing(), "copy\n" + expected + "\n" + same + "\n");
    }
}

}  // namespace
