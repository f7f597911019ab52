// sndrender -a: each channel's attenuation, tick by tick, as the VGM file
// has the chip play it, for each interpreter.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/tool.h"
#include "tests/support/vgm_ticks.h"

namespace {

namespace fs = std::filesystem;

// These tests run sndrender on short scripts and check how -a shapes each channel's attenuation
// over time. render() runs the tool in a temporary directory and hands the VGM file to play(),
// which folds the attenuation of each tick into run strings that a test can compare whole. The
// WAV, refusal and verbose tests call the tool themselves and look at samples, messages and the
// files left. Times rest on the VGM unit of 44,100 samples a second, which at 60 ticks a second
// gives 735 a tick.
constexpr std::uint32_t samples_per_tick = 735;

// What the chip plays in each tick of the VGM file: for each channel, its
// attenuation tick by tick as runs, "0-8:2 9-14:3", and how many times its
// frequency is latched.
struct played {
    // Index 0 to 2 are the tones and 3 the noise. Both ends of a run are inclusive, and a run of
    // one tick has no dash.
    std::array<std::string, 4> runs;
    std::array<int, 4> pitches{};
};

played play(const std::string& vgm)
{
    vgm_ticks log = vgm_ticks_read(vgm);
    // Integer division rounds the header's total at 0x18 down to whole ticks, so 100 ticks must
    // give exactly 73,500. EXPECT is used because gtest's ASSERT macros cannot return from a
    // function with a value.
    EXPECT_EQ(log.samples, le32(vgm, 0x18) / samples_per_tick * samples_per_tick);
    played result;
    result.pitches = log.pitches;
    const auto& by_tick = log.attenuation;
    for (int k = 0; k < 4; k++) {
        const std::vector<int>& values = by_tick[k];
        // Each pass writes one maximal run and goes on after its end: values 2, 2, 3 become "0-1:2
        // 2:3". A channel with no ticks leaves an empty string.
        for (std::size_t from = 0; from < values.size();) {
            std::size_t to = from;
            while (to + 1 < values.size() && values[to + 1] == values[from])
                to++;
            std::string& runs = result.runs[k];
            runs += (runs.empty() ? "" : " ") + std::to_string(from) + (to > from ? "-" + std::to_string(to) : "") +
                    ":" + std::to_string(values[from]);
            from = to + 1;
        }
    }
    return result;
}

played render(const std::string& script, const std::vector<std::string>& options, const std::string& output = "s.vgm")
{
    temp_dir dir;
    file_write(dir / "s.ass", script);
    std::vector<std::string> args = {"-i", "s.ass", "-o", output};
    args.insert(args.end(), options.begin(), options.end());
    tool_result r = tool_run(SNDRENDER, args, dir.path().string());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    return play(file_read(dir / output));
}

// Attenuation 0 fades one step at a time, and what is still louder than 8 plays two steps softer.
// That is why the values turn back once: 7 plays as 9 in ticks 48-51, then 8 plays as it is in
// ticks 52-55. From tick 76 the note holds 13.
const std::string fade_of_a_loud_note_v3 =
    "0-8:2 9-14:3 15-24:4 25-32:5 33-37:6 38-42:7 43-47:8 48-51:9 52-55:8 56-59:9 60-63:10 64-69:11 70-75:12 "
    "76-99:13";

TEST(SndrenderAs, EachChannelTickByTick)
{
    struct shaping_case {
        std::string label;
        std::string script;
        std::vector<std::string> options;
        std::array<std::string, 4> runs;  // channels 1 to 4
    };
    const std::string silent_100 = "0-99:15";
    // The first ticks swell: a note at 14 plays 12, 11, 12, 13, then 14. The two-step softening
    // comes after the fade, so a note at 5 starts at 5 - 2 + 2 = 5, peaks at 5 - 3 + 2 = 4 and
    // settles at 7 from tick 4; at attenuation 0 the swell has no room and 2 is heard from the
    // start. Values past 15 stay at 15. Noise takes the softening only, as tones do under 2.440.
    const std::vector<shaping_case> cases = {
        {"a loud note, 3.002.149", "tone\na, 254, 0, 100\n", {"-a", "3.002.149"},
         {fade_of_a_loud_note_v3, silent_100, silent_100, silent_100}},
        {"a loud note, version 3 by its major", "tone\na, 254, 0, 100\n", {"-a", "3"},
         {fade_of_a_loud_note_v3, silent_100, silent_100, silent_100}},
        {"a loud note, 2.936", "tone\na, 254, 0, 100\n", {"-as", "2.936"},
         {"0-5:2 6-9:3 10-17:4 18-24:5 25-28:6 29-32:7 33-37:8 38-41:9 42-45:8 46-49:9 50-53:10 54-59:11 60-65:12 "
          "66-99:13",
          silent_100, silent_100, silent_100}},
        {"attenuation 5 fades to silence", "tone\ntone\na, 254, 5, 100\n", {"-a", "3.002.149"},
         {silent_100,
          "0:5 1:4 2:5 3:6 4-8:7 9-14:8 15-24:9 25-32:8 33-37:9 38-42:10 43-47:11 48-51:12 52-55:13 56-59:14 "
          "60-99:15",
          silent_100, silent_100}},
        {"attenuation 14", "tone\na, 254, 14, 10\n", {"-a", "2.917"},
         {"0:12 1:11 2:12 3:13 4-5:14 6-9:15", "0-9:15", "0-9:15", "0-9:15"}},
        {"the fade starts again with each note", "tone\na, 254, 8, 2\n300, 8, 3\n", {"-a", "2.9"},
         {"0:8 1:7 2:8 3:7 4:8", "0-4:15", "0-4:15", "0-4:15"}},
        {"noise: the step and no fade", "noise\nw, 0, 0, 100\n", {"-a", "3.002.149"},
         {silent_100, silent_100, silent_100, "0-99:2"}},
        {"attenuation 15 is silence", "tone\na, 254, 15, 10\nnoise\nw, 0, 15, 10\n", {"-a", "3.002.149"},
         {"0-9:15", "0-9:15", "0-9:15", "0-9:15"}},
        {"below 2.9: the step alone", "tone\na, 254, 0, 100\ntone\na, 254, 9, 100\n", {"-a", "2.440"},
         {"0-99:2", "0-99:9", silent_100, silent_100}},
        {"the PC speaker: tone 1 alone at full volume",
         "tone\na, 254, 6, 5\n254, 15, 5\ntone\na, 254, 0, 10\ntone\na, 254, 0, 10\nnoise\nw, 0, 0, 10\n",
         {"-a", "PC"}, {"0-4:0 5-9:15", "0-9:15", "0-9:15", "0-9:15"}},
        {"-c leaves channels out", "tone\na, 254, 0, 100\ntone\na, 254, 0, 100\n", {"-a", "3.002.149", "-c", "2"},
         {silent_100, fade_of_a_loud_note_v3, silent_100, silent_100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        played p = render(c.script, c.options);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(p.runs[k], c.runs[k]) << "channel " << k + 1;
    }
}

TEST(SndrenderAs, ANoteOfNoTicksPlaysNothing)
{
    const std::vector<std::string> as = {"-a", "3.002.149"};
    played with = render("tone\na, 254, 0, 3\n300, 4, 0\n254, 0, 3\n", as);
    played without = render("tone\na, 254, 0, 3\n254, 0, 3\n", as);
    // Equal attenuations would not show a stray frequency write for the empty note, so the latches
    // are counted as well.
    EXPECT_EQ(with.runs, without.runs);
    EXPECT_EQ(with.pitches[0], 2);  // a frequency latch for each note heard
    EXPECT_EQ(without.pitches[0], 2);
    EXPECT_EQ(render("tone\na, 254, 0, 3\n300, 4, 0\n254, 0, 3\n", {}).pitches[0], 3);  // as written: all three
}

TEST(SndrenderAs, TheWavAndThePageHearTheFade)
{
    temp_dir dir;
    file_write(dir / "s.ass", "tone\na, 254, 0, 100\n");
    // The samples are 16-bit mono at the default 44,100 Hz, 1,470 bytes a tick after the 44-byte
    // header, so tick 80 starts at byte 117,644. to_tick is not included.
    auto peak = [](const std::string& wav, int from_tick, int to_tick) {
        int most = 0;
        for (std::size_t at = 44 + 2 * 735 * static_cast<std::size_t>(from_tick);
             at + 1 < wav.size() && at < 44 + 2 * 735 * static_cast<std::size_t>(to_tick); at += 2)
            most = std::max(most, std::abs(static_cast<int>(static_cast<std::int16_t>(
                                      static_cast<unsigned char>(wav[at]) | static_cast<unsigned char>(wav[at + 1]) << 8))));
        return most;
    };
    for (const char* output : {"as.wav", "written.wav"}) {
        std::vector<std::string> args = {"-i", "s.ass", "-o", output};
        // The std::string makes this compare the characters; two const char* would compare
        // addresses.
        if (output == std::string("as.wav"))
            args.insert(args.end(), {"-a", "3.002.149"});
        ASSERT_EQ(tool_run(SNDRENDER, args, dir.path().string()).status, 0);
    }
    std::string as = file_read(dir / "as.wav"), written = file_read(dir / "written.wav");
    // 11 steps of 2 dB between ticks 0-8 and 76-99: a twelfth of the swing
    EXPECT_GT(peak(as, 1, 8), 8 * peak(as, 80, 99));
    // Without -a the note keeps its level, so early and late peaks must be within a factor of two.
    EXPECT_LT(peak(written, 1, 8), 2 * peak(written, 80, 99));
    EXPECT_NE(as, written);
}

TEST(SndrenderAs, RefusedWithNothingWritten)
{
    struct refusal {
        std::string output;
        std::string as;
        std::string out;
    };
    const std::string unknown = ": interpreters are versions 2 and 3, as 2.917 or 3.002.149, pc, or scummvm\n";
    // The .mid and .svg rows pass interpreters that are accepted for .vgm, so only the output's
    // kind can cause their refusal.
    const std::vector<refusal> cases = {
        {"s.vgm", "4.0", "param_check(): -a 4.0" + unknown},
        {"s.wav", "2.9x", "param_check(): -a 2.9x" + unknown},
        {"s.wav", "2.", "param_check(): -a 2." + unknown},
        {"s.wav", "2.9173", "param_check(): -a 2.9173" + unknown},
        {"s.wav", "", "param_check(): -a \"\"" + unknown},
        {"s.mid", "2.917", "param_check(): option -a applies to sound outputs, not to .mid or .svg\n"},
        {"s.svg", "pc", "param_check(): option -a applies to sound outputs, not to .mid or .svg\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output + " -a " + c.as);
        temp_dir dir;
        file_write(dir / "s.ass", "tone\na, 254, 0, 10\n");
        tool_result r = tool_run(SNDRENDER, {"-i", "s.ass", "-o", c.output, "-a", c.as}, dir.path().string());
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(dir.listing(), "s.ass\n");
    }
}

TEST(SndrenderAs, VerboseSaysWhatTheInterpreterDoes)
{
    // The counts agree with the runs expected above: the 3.002.149 fade reaches its last value at
    // tick 76, its 77th tick, and the 2.936 fade at tick 66, its 67th, the length given here for
    // 2.917.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"3.002.149", "main(): interpreter 3.002.149: tone notes swell and fade over 77 ticks, notes louder than "
                      "attenuation 8 play two steps softer\n"},
        {"2.917", "main(): interpreter 2.917: tone notes swell and fade over 67 ticks, notes louder than "
                  "attenuation 8 play two steps softer\n"},
        {"2.440", "main(): interpreter 2.440: notes louder than attenuation 8 play two steps softer, no fade\n"},
        {"pc", "main(): interpreter pc: tone 1 alone through the PC speaker, every note at full volume; tones 2 and 3 "
               "and the noise silent\n"},
    };
    for (const auto& [as, line] : cases) {
        temp_dir dir;
        file_write(dir / "s.ass", "tone\na, 254, 0, 10\n");
        tool_result r = tool_run(SNDRENDER, {"-i", "s.ass", "-o", "s.vgm", "-a", as, "-v"}, dir.path().string());
        EXPECT_EQ(r.status, 0);
        // The line is searched for, not compared whole, because -v prints its other progress
        // messages too.
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    }
}

}  // namespace
