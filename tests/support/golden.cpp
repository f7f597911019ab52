/*
 * Runs a tool on each fixture in a folder of its own and compares exit status, output and the
 * files left behind. Both checks copy the input in under a fixed name and run there with relative
 * names, so the messages do not depend on where the fixtures lie.
 */
#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/files.h"
#include "tests/support/tool.h"

namespace fs = std::filesystem;

void expect_golden(const std::string& program, const fs::path& folder, const std::string& in, const std::string& out)
{
    std::vector<fs::path> inputs = files_ending(folder, in);
    // Without this, a wrong folder or extension would pass with nothing tested.
    ASSERT_FALSE(inputs.empty()) << folder;
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        temp_dir dir;
        fs::copy_file(input, dir / ("in" + in));
        tool_result r = tool_run(program, {"-i", "in" + in, "-o", "out" + out}, dir.path().string());
        EXPECT_EQ(r.status, 0);
        fs::path said = beside(input, ".out");
        EXPECT_EQ(r.out, fs::exists(said) ? file_read(said) : "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(file_read(dir / ("out" + out)), file_read(beside(input, out.c_str())));
        // The listing is sorted, so the input comes before the output, and a stray temporary file
        // would show up.
        EXPECT_EQ(dir.listing(), "in" + in + "\nout" + out + "\n");
    }
}

void expect_refused(const std::string& program, const fs::path& folder, const std::string& in, const std::string& out)
{
    std::vector<fs::path> inputs = files_ending(folder, in);
    ASSERT_FALSE(inputs.empty()) << folder;
    const std::vector<std::string> args = {"-i", "in" + in, "-o", "out" + out};
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        temp_dir dir;
        fs::copy_file(input, dir / ("in" + in));
        tool_result fresh = tool_run(program, args, dir.path().string());
        EXPECT_EQ(fresh.status, 255);
        EXPECT_EQ(fresh.out, file_read(beside(input, ".out")));
        EXPECT_EQ(dir.listing(), "in" + in + "\n");

        // The second run starts with an output in place, which catches a tool that truncates it
        // before refusing the input.
        file_write(dir / ("out" + out), "old output");
        EXPECT_EQ(tool_run(program, args, dir.path().string()).status, 255);
        EXPECT_EQ(file_read(dir / ("out" + out)), "old output");
        EXPECT_EQ(dir.listing(), "in" + in + "\nout" + out + "\n");
    }
}
