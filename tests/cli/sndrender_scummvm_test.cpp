// -a scummvm: the sound as ScummVM plays it, against the tests' own capture
// of ScummVM on the same one-sound game (tests/support/scummvm.h), in
// every audio kind, through sndgame -x, and refused where ScummVM is not
// found; nothing left in TMPDIR.
//
// ScummVM plays a channel otherwise from its start in a run now and then
// (one in some 700: its engine and its mixer on two threads), so two
// renders are taken as equal where they agree in one of a few tries.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/audio.h"
#include "tests/support/files.h"
#include "tests/support/scummvm.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;

constexpr int played = 3;  // the sound's number in the game
constexpr int tries = 3;   // for two renders to agree

// A tone line, then a noise note over its second half: 90 ticks.
const char* const script = "tone\n"
                           "f, 440, 2, 30\n"
                           "f, 523.25, 4, 30\n"
                           "f, 659.26, 6, 30\n"
                           "noise\n"
                           "w, 2, 8, 45\n"
                           "w, 1, 3, 45\n";
constexpr int ticks = 90;
constexpr std::size_t frames = ticks * scummvm::rate / 60;

std::vector<std::int16_t> wav_mono(const std::string& bytes)
{
    constexpr std::size_t header = 44;
    std::vector<std::int16_t> samples;
    for (std::size_t i = header; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                    static_cast<std::uint8_t>(bytes[i + 1]) << 8));
    return samples;
}

struct SndrenderScummvm : ::testing::Test {
    temp_dir dir;
    fs::path tmp = dir.path() / "tmp";

    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(scummvm::program)) << scummvm::missing;
        fs::create_directory(tmp);
        file_write(dir / "s.ass", script);
        ASSERT_EQ(tool_run(SNDPACK, {"-i", "s.ass", "-o", "s.aso"}, dir.path().string()).status, 0);
    }

    tool_result run(const std::string& tool, const std::vector<std::string>& args, std::vector<std::string> env = {})
    {
        env.push_back("TMPDIR=" + tmp.string());
        tool_process p(tool, args, dir.path().string(), {}, env);
        tool_result r = p.wait();
        EXPECT_TRUE(fs::is_empty(tmp)) << "left in TMPDIR after " << args_label(args);
        return r;
    }

    // sndrender -a scummvm to name, the WAV's samples (or the decoder's of it).
    std::vector<std::int16_t> rendered(const std::string& name, const std::vector<std::string>& decoder = {})
    {
        tool_result r = run(SNDRENDER, {"-i", "s.aso", "-o", name, "-a", "scummvm"});
        EXPECT_EQ(r.status, 0) << r.out;
        if (decoder.empty())
            return wav_mono(file_read(dir / name));
        EXPECT_EQ(decoder_run(decoder, name, dir.path().string()).status, 0);
        return wav_mono(file_read(dir / "out.wav"));
    }
};

TEST_F(SndrenderScummvm, EveryKindAndSndgamePlayTheSoundAsTheTestsCaptureOfScummvm)
{
    std::vector<std::int16_t> wav;
    const fs::path game = dir.path() / "game";
    fs::create_directory(game);
    const std::string object = file_read(dir / "s.aso");
    playable_game_write(playable_game(2, played, std::vector<std::uint8_t>(object.begin(), object.end())), game);
    bool captured = false, both_sides = true;
    // Either side may be one of ScummVM's rare runs that play a channel
    // otherwise: each try renders and captures again.
    for (int t = 0; t < tries && !captured; t++) {
        wav = rendered("x.wav");
        ASSERT_EQ(wav.size(), frames);
        const scummvm_play play = scummvm_play_game(game, static_cast<double>(frames) / scummvm::rate);
        ASSERT_EQ(play.samples.size(), frames * scummvm::channels) << play.printed;
        std::vector<std::int16_t> left;
        for (std::size_t i = 0; i < play.samples.size(); i += scummvm::channels) {
            left.push_back(play.samples[i]);
            both_sides = both_sides && play.samples[i] == play.samples[i + 1];
        }
        captured = left == wav;
    }
    EXPECT_TRUE(captured) << "sndrender -a scummvm differs from ScummVM's capture in " << tries << " tries";
    EXPECT_TRUE(both_sides) << "ScummVM's left and right differ";
    // ScummVM plays some 0.13% fast: the end is silence, the sound's last note over.
    EXPECT_EQ(wav.back(), 0);

    bool flac = false, sndgame = false;
    for (int t = 0; t < tries && !flac; t++)
        flac = rendered("x.flac", {"/usr/bin/flac", "-d", "-s", "-f", "-o", "out.wav", "in"}) == wav;
    EXPECT_TRUE(flac) << "the FLAC's samples differ from the WAV's in " << tries << " tries";
    for (int t = 0; t < tries && !sndgame; t++) {
        tool_result r = run(SNDGAME, {"-g", "game", "-x", std::to_string(played), "-o", "g.wav", "-a", "scummvm"});
        ASSERT_EQ(r.status, 0) << r.out;
        sndgame = file_read(dir / "g.wav") == file_read(dir / "x.wav");
    }
    EXPECT_TRUE(sndgame) << "sndgame -x -a scummvm differs from sndrender's in " << tries << " tries";
}

TEST_F(SndrenderScummvm, RefusedWithoutScummvmAndForKindsNotHeard)
{
    const std::string refused = "main(): -a scummvm needs ScummVM: apt-get install scummvm\n";
    const std::vector<std::string> away = {"AGISND_SCUMMVM=" + (dir / "none/scummvm"), "PATH=/nowhere"};
    for (const char* name : {"x.wav", "x.flac", "x.html"}) {
        SCOPED_TRACE(name);
        tool_result r = run(SNDRENDER, {"-i", "s.aso", "-o", name, "-a", "scummvm"}, away);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, refused);
        EXPECT_FALSE(fs::exists(dir / name));
    }
    for (const char* name : {"x.vgm", "x.mid", "x.svg"}) {
        tool_result r = run(SNDRENDER, {"-i", "s.aso", "-o", name, "-a", "scummvm"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "param_check(): option -a scummvm applies to audio outputs and pages, not to .vgm, .mid or "
                         ".svg\n");
    }
    EXPECT_EQ(dir.listing(), "s.aso\ns.ass\ntmp\n");
}

// Ended by a signal while ScummVM plays: ScummVM is stopped, the
// temporary game and its audio removed, and the run ends by that signal.
TEST_F(SndrenderScummvm, ASignalWhileItPlaysStopsScummvmAndLeavesNothing)
{
    // a minute of notes, so that ScummVM still plays when the signal comes
    file_write(dir / "long.ass", "tone\na, 254, 2, 3600\n");
    tool_process p(SNDRENDER, {"-i", "long.ass", "-o", "long.wav", "-a", "scummvm"}, dir.path().string(), {},
                   {"TMPDIR=" + tmp.string()});
    auto audio_written = [this] {
        for (const auto& run : fs::recursive_directory_iterator(tmp, fs::directory_options::skip_permission_denied))
            if (run.path().filename() == "out.raw" && fs::file_size(run.path()) > 0)
                return true;
        return false;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!audio_written() && !p.ended() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    p.signal(SIGTERM);
    tool_result r = p.wait();
    EXPECT_EQ(r.signal, SIGTERM) << r.out;
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_EQ(dir.listing(), "long.ass\ns.aso\ns.ass\ntmp\n");
}

}  // namespace
