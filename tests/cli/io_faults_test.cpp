// Every tool against the file system's faults: a failed run says so, exits
// with 255 and leaves every file as it was, and no run leaves a temporary
// file behind.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "tests/support/files.h"
#include "tests/support/game_builder.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;

struct tool {
    std::string label;
    std::string program;
    bool names_files;       // says which file it cannot open, and why
    std::string fixture;    // a good input, under the fixtures folder
    std::string bad_input;  // what the tool refuses
    std::string bad_message;
    std::string ending;     // of the output
};

const std::vector<tool> tools = {
    {"sndpack", SNDPACK, false, "sndpack/good/worked.ass", "tone\nA, 1, 2, 3\n",
     "script_read(): invalid note type 'A' @ 2\n", ".aso"},
    {"sndunpack", SNDUNPACK, false, "sndunpack/good/worked.aso", "\x08", "main(): input is too short for a sound object\n",
     ".ass"},
    {"sndrender vgm", SNDRENDER, true, "sndunpack/good/worked.aso", "\x08",
     "main(): input is too short for a sound object\n", ".vgm"},
    {"sndrender wav", SNDRENDER, true, "sndunpack/good/worked.aso", "\x08",
     "main(): input is too short for a sound object\n", ".wav"},
    {"sndimport", SNDIMPORT, true, "../../examples/tune.mid", "MThd",
     "main(): invalid MIDI file: header chunk runs past the end at byte 4\n", ".ass"},
};

struct fault {
    std::string label;
    std::string input;   // in the test's folder
    std::string output;  // the output's name without its ending
    std::string message;
    std::string reason;  // what the tools that name files add: the system's reason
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
        {"full disk", "in", "full", "main(): unable to write output\n", ""},
        {"no such folder", "in", "no/such/folder/out", "main(): unable to open output\n", "No such file or directory"},
        {"output is a folder", "in", "folder", "main(): unable to open output\n", "Is a directory"},
        {"missing input", "missing", "old", "main(): unable to open input\n", "No such file or directory"},
        {"unreadable input", "locked", "old", "main(): unable to open input\n", "Permission denied"},
        {"input is a folder", "folder", "old", "main(): unable to open input\n", "Is a directory"},
        {"bad input", "bad", "old", "", ""},
    };
    for (const tool& t : tools) {
        for (const fault& f : faults) {
            SCOPED_TRACE(t.label + ", " + f.label);
            if (f.label == "unreadable input" && ::geteuid() == 0)
                continue;  // root reads it all the same
            temp_dir dir;
            lay_out(dir, t);
            std::string input = f.input + (f.input == "folder" ? t.ending : ""), output = f.output + t.ending;
            tool_result r = tool_run(t.program, {"-i", input, "-o", output}, dir.path().string());
            EXPECT_EQ(r.status, 255);
            if (f.label == "bad input") {
                EXPECT_EQ(r.out, t.bad_message);
            } else if (t.names_files && !f.reason.empty()) {
                bool in = f.message.find("input") != std::string::npos;
                EXPECT_EQ(r.out, f.message.substr(0, f.message.size() - 1) + " \"" + (in ? input : output) +
                                     "\": " + f.reason + "\n");
            } else {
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

namespace {

// An object of 60 notes of 65,534 ticks: 18 hours, a WAV file of about
// 1 GB at 8000 Hz, still being written long after it starts.
std::string long_object()
{
    std::string object("\x08\x00\x0A\x00\x0C\x00\x0E\x00\xFF\xFF\xFF\xFF\xFF\xFF", 14);
    for (int i = 0; i < 60; i++)
        object += std::string("\xFE\xFF\x00\xE4\x00", 5);
    return object + "\xFF\xFF";
}

// True once process pid holds a file in folder open for writing (an
// unnamed one shows as "folder/#123 (deleted)"), waiting at most ten
// seconds; false once it has ended.
bool wait_for_writing(pid_t pid, const fs::path& folder)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& fd : fs::directory_iterator(proc + "/fd", error)) {
            std::error_code gone;
            if (fs::read_symlink(fd.path(), gone).parent_path() != folder || gone)
                continue;
            std::ifstream info(proc + "/fdinfo/" + fd.path().filename().string());
            std::string field, flags;
            while (info >> field >> flags && field != "flags:") {
            }
            if (field == "flags:" && (std::stoul(flags, nullptr, 8) & O_ACCMODE) != O_RDONLY)
                return true;
        }
        std::ifstream stat(proc + "/stat");
        std::string pid_field, name, state;
        if (!(stat >> pid_field >> name >> state) || state == "Z")
            return false;  // ended
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

void default_signals()
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        ::signal(sig, SIG_DFL);
}

TEST(Interrupts, ASignalRemovesTheTemporaryAndEndsTheRunBySignal)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(::strsignal(sig));
        temp_dir dir;
        file_write(dir / "long.aso", long_object());
        file_write(dir / "out.wav", "old output");
        tool_process render(SNDRENDER, {"-i", "long.aso", "-o", "out.wav", "-r", "8000"}, dir.path().string(),
                            default_signals);
        ASSERT_TRUE(wait_for_writing(render.pid(), dir.path())) << "the output was never opened";
        render.signal(sig);
        tool_result r = render.wait();
        EXPECT_EQ(r.signal, sig);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(file_read(dir / "out.wav"), "old output");
        EXPECT_EQ(dir.listing(), "long.aso\nout.wav\n");
    }
}

// A run killed by SIGKILL while it writes, at any moment.
struct killed_run {
    std::string label;
    std::string program;
    std::vector<std::string> args;                   // run in the test's folder
    std::function<void(const fs::path&)> lay_out;    // the inputs in the folder, the old outputs in its "out"
    std::vector<std::string> written;                // the outputs, in the order the tool replaces them
    // Files written in place (a game's VOL file, appended to): what they
    // hold counts as the game reads it, `sndgame -l`, not byte for byte.
    std::vector<std::string> in_place = {};
};

TEST(Interrupts, AKillLeavesTheOldOutputsOrTheNewOnesAndNothingElse)
{
    const std::vector<killed_run> runs = {
        {"sndrender, a long WAV", SNDRENDER, {"-i", "long.aso", "-o", "out/out.wav"},
         [](const fs::path& dir) {
             // four notes of 1,000 ticks: 67 s, a WAV of 5.9 MB
             std::string object("\x08\x00\x1C\x00\x1E\x00\x20\x00", 8);
             for (int i = 0; i < 4; i++)
                 object += std::string("\xE8\x03\x05\x8E\x95", 5);
             file_write(dir / "long.aso", object + std::string(8, '\xFF'));
             file_write(dir / "out/out.wav", "old output");
         },
         {"out.wav"}},
        {"sndgame -p, a large sound into a VOL file of 1 MB", SNDGAME, {"-g", "out", "-p", "1", "-i", "large.aso"},
         [](const fs::path& dir) {
             game_builder(2).add(3, 0, 0, random_sound(5, 20)).pad(0, 1'000'000).write(dir / "out");
             std::vector<std::uint8_t> large = random_sound(6, 3000);
             file_write(dir / "large.aso", std::string(large.begin(), large.end()));
         },
         {"SNDDIR"}, {"VOL.0"}},
    };
    auto snapshot = [](const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(folder))
            files[entry.path().filename().string()] = file_read(entry.path());
        return files;
    };
    for (const killed_run& run : runs) {
        SCOPED_TRACE(run.label);
        temp_dir reference;
        fs::create_directory(reference / "out");
        run.lay_out(reference.path());
        auto listing = [](const temp_dir& dir) {
            return tool_run(SNDGAME, {"-g", "out", "-l"}, dir.path().string()).out;
        };
        auto before = snapshot(reference / "out");
        std::string listed_before = run.in_place.empty() ? "" : listing(reference);
        ASSERT_EQ(tool_run(run.program, run.args, reference.path().string()).status, 0);
        auto after = snapshot(reference / "out");
        std::string listed_after = run.in_place.empty() ? "" : listing(reference);
        int killed = 0;
        for (int delay_us : {0, 500, 2'000, 8'000, 30'000, 100'000}) {
            SCOPED_TRACE("killed " + std::to_string(delay_us) + " us after it began to write");
            temp_dir dir;
            fs::create_directory(dir / "out");
            run.lay_out(dir.path());
            tool_process tool(run.program, run.args, dir.path().string());
            wait_for_writing(tool.pid(), dir / "out");  // or it ended first: then it must have written all
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
            tool.signal(SIGKILL);
            tool_result r = tool.wait();
            killed += r.signal == SIGKILL;
            EXPECT_TRUE(r.signal == SIGKILL || r.status == 0);
            // Killed between the link and the rename of a new file, the one
            // named temporary of that instant stays, until the next change
            // of a game removes it.
            auto now = snapshot(dir / "out");
            std::vector<std::string> temporaries;
            for (const auto& [name, bytes] : now)
                for (const auto& output : run.written)
                    if (name.size() == output.size() + 8 && name.rfind("." + output + ".", 0) == 0)
                        temporaries.push_back(name);
            EXPECT_LE(temporaries.size(), 1u);
            for (const auto& name : temporaries)
                now.erase(name);
            std::string listed = run.in_place.empty() ? "" : listing(dir);
            for (const auto& name : temporaries) {  // which the listing names as left from an interrupted write
                std::size_t at = listed.find("main(): \"" + name + "\"");
                if (at != std::string::npos)
                    listed.erase(at, listed.find('\n', at) + 1 - at);
            }
            for (const auto& name : run.in_place) {
                now.erase(name);
                after.erase(name);
            }
            if (!temporaries.empty() && run.program == SNDGAME) {
                EXPECT_EQ(tool_run(run.program, run.args, dir.path().string()).status, 0);
                EXPECT_FALSE(fs::exists(fs::path(dir / "out") / temporaries[0]));
            }
            // The first k outputs new and the rest old, for some k.
            std::size_t renewed = 0;
            while (renewed < run.written.size() && now[run.written[renewed]] == after[run.written[renewed]])
                renewed++;
            auto expected = after;
            for (std::size_t i = renewed; i < run.written.size(); i++)
                expected[run.written[i]] = before[run.written[i]];
            std::string names;
            for (const auto& [name, bytes] : now)
                names += " " + name + (bytes == expected[name] ? "" : " (neither old nor new)");
            EXPECT_TRUE(now == expected) << renewed << " of the outputs new; out holds" << names;
            if (!run.in_place.empty()) {  // as the game reads it: all old, or all new
                EXPECT_EQ(listed, renewed == 0 ? listed_before : listed_after);
            }
        }
        EXPECT_GT(killed, 0) << "every run ended before its kill";
    }
}

TEST(Interrupts, AnOutputPastTheFileSizeLimitIsAFailedWrite)
{
    temp_dir dir;
    fs::copy_file(fs::path(FIXTURES) / "sndunpack/good/worked.aso", dir / "in.aso");
    file_write(dir / "out.wav", "old output");
    auto limit = [] {
        struct rlimit size {64 * 1024, 64 * 1024};  // bytes; a second of 44100 Hz takes 88,244
        ::setrlimit(RLIMIT_FSIZE, &size);
    };
    tool_result r = tool_process(SNDRENDER, {"-i", "in.aso", "-o", "out.wav"}, dir.path().string(), limit).wait();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "main(): unable to write output\n");
    EXPECT_EQ(file_read(dir / "out.wav"), "old output");
    EXPECT_EQ(dir.listing(), "in.aso\nout.wav\n");
}

}  // namespace
