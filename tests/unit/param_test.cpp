/*
 * Checks param_parse against the option table of sndpack. The helper parse() builds a new table,
 * puts a program name before the arguments and returns the result, the captured output and the
 * filled table, which the case list compares together. The other tests call param_parse directly,
 * where the identity of a pointer, a table used twice or a broken precondition matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/param.h"
#include "sndpack/options.h"

namespace {

// These index the table from options_new(), so their order has to follow the order of its rows.
enum { row_input, row_output, row_help, row_verbose, row_stray };

struct parsed {
    int result;
    std::string out;
    sndpack::option_table table;
};

// The vector is a copy that ends with this call, but the data pointers left in the table stay
// valid for the cases here, because they point at string literals and not into the vector.
parsed parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "sndpack");
    parsed p{0, {}, sndpack::options_new()};
    testing::internal::CaptureStdout();
    p.result = param_parse(static_cast<int>(args.size()), args.data(), sndpack::option_count, p.table.data());
    p.out = testing::internal::GetCapturedStdout();
    return p;
}

// A null pointer and an empty string must stay apart: the case with "" as its first argument
// expects an empty stray, not "(none)".
std::string data_of(const param_desc& row) { return row.data != nullptr ? row.data : "(none)"; }

struct parse_case {
    std::vector<const char*> args;
    int result;
    std::string out;
    std::string input, output, stray;
    int help, verbose;
};

// In the last two columns -1 means the flag was not seen and 1 that it was. An option with data
// takes the next argument whatever it looks like, so "-i" "-o" makes "-o" the input. Parsing stops
// at the first fault but keeps what came before: "-i a -q -o b" fails with input a recorded and no
// output.
const std::vector<parse_case> parse_cases = {
    {{"-i", "a", "-o", "b"}, 0, "", "a", "b", "(none)", -1, -1},
    {{"-I", "a", "-O", "b", "-H", "-V"}, 0, "", "a", "b", "(none)", 1, 1},
    {{"-input", "a", "-Output", "b", "-HELP"}, 0, "", "a", "b", "(none)", 1, -1},
    {{"-in", "a"}, -1, "param_parse(): invalid option \"-in\".\n", "(none)", "(none)", "(none)", -1, -1},
    {{"--input", "a"}, -1, "param_parse(): invalid option \"--input\".\n", "(none)", "(none)", "(none)", -1, -1},
    {{"-"}, -1, "param_parse(): invalid option \"-\".\n", "(none)", "(none)", "(none)", -1, -1},
    {{"-i", "-o"}, 0, "", "-o", "(none)", "(none)", -1, -1},
    {{"x", "-i", "a"}, 0, "", "a", "(none)", "x", -1, -1},
    {{"", "-i", "a"}, 0, "", "a", "(none)", "", -1, -1},
    {{"x", "y"}, -1, "param_parse(): duplicate option \"y\".\n", "(none)", "(none)", "x", -1, -1},
    {{"-v", "-v"}, -1, "param_parse(): duplicate option \"-v\".\n", "(none)", "(none)", "(none)", -1, 1},
    {{"-i", "a", "-I", "b"}, -1, "param_parse(): duplicate option \"-I\".\n", "a", "(none)", "(none)", -1, -1},
    {{}, 0, "", "(none)", "(none)", "(none)", -1, -1},
    {{"-i", "a", "-o"}, -1, "param_parse(): dangling option \"-o\" with no data.\n", "a", "(none)", "(none)", -1, -1},
    {{"-i", "a", "-q", "-o", "b"}, -1, "param_parse(): invalid option \"-q\".\n", "a", "(none)", "(none)", -1, -1},
};

TEST(ParamParse, RecordsOptionsAndComplainsAtTheFirstFault)
{
    for (const auto& c : parse_cases) {
        std::string label;
        for (const char* a : c.args)
            label += std::string(" [") + a + "]";
        // The brackets make an empty argument visible in a failure report.
        SCOPED_TRACE(label);
        parsed p = parse(c.args);
        EXPECT_EQ(p.result, c.result);
        EXPECT_EQ(p.out, c.out);
        EXPECT_EQ(data_of(p.table[row_input]), c.input);
        EXPECT_EQ(data_of(p.table[row_output]), c.output);
        EXPECT_EQ(data_of(p.table[row_stray]), c.stray);
        EXPECT_EQ(p.table[row_help].set, c.help);
        EXPECT_EQ(p.table[row_verbose].set, c.verbose);
    }
}

TEST(ParamParse, DataPointsIntoTheArgumentVector)
{
    const char* args[] = {"sndpack", "-i", "song.ass"};
    sndpack::option_table table = sndpack::options_new();
    ASSERT_EQ(param_parse(3, args, sndpack::option_count, table.data()), 0);
    // Both sides are char pointers, so this compares addresses and not text: the row must refer to
    // the caller's own string, which therefore has to outlive the table.
    EXPECT_EQ(table[row_input].data, args[2]);
}

TEST(ParamParse, SecondParseOfOneTableSeesConsumedRowsAsDuplicates)
{
    const char* args[] = {"sndpack", "-i", "a", "-v"};
    sndpack::option_table table = sndpack::options_new();
    ASSERT_EQ(param_parse(4, args, sndpack::option_count, table.data()), 0);
    testing::internal::CaptureStdout();
    // The rows filled by the first parse stay filled, so the second stops at "-i" before it
    // reaches "-v". Every parse needs a table of its own.
    EXPECT_EQ(param_parse(4, args, sndpack::option_count, table.data()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "param_parse(): duplicate option \"-i\".\n");
}

TEST(ParamParseDeathTest, ContractAssertions)
{
    const char* args[] = {"sndpack"};
    sndpack::option_table table = sndpack::options_new();
    // Each call breaks one precondition and keeps the others, so the text matched on stderr
    // belongs to that one.
    EXPECT_DEATH(param_parse(1, nullptr, 1, table.data()), "argv");
    EXPECT_DEATH(param_parse(1, args, 1, nullptr), "pa");
    EXPECT_DEATH(param_parse(1, args, 0, table.data()), "pa_len > 0");
    EXPECT_DEATH(param_parse(0, args, 1, table.data()), "argc > 0");
}

}  // namespace
