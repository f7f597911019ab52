// sndrender's audio files read back by Debian's own decoders (flac,
// oggdec, opusdec, mpg123), the WAV through a pipe, and the progress line
// on a terminal (python3's pty).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/audio.h"
#include "tests/support/files.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;

const std::string tools = TEST_TOOLS;

// Reads up to 4 bytes stored lowest first, starting from the highest: 44 AC 00 00 gives 0xAC44,
// 44100. The cast to unsigned char keeps a byte of 0x80 or more from spreading its sign over the
// higher bits. The caller has to keep at + width inside bytes.
std::uint32_t le(const std::string& bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; i--)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

struct pcm {
    std::uint32_t rate = 0;
    std::vector<double> samples;
};

// A mono or stereo 16-bit WAV file as its first channel; its chunks found
// by walking them, as decoders may write more than the 44-byte header.
pcm wav_samples(const std::string& bytes)
{
    pcm out;
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    int channels = 1;
    // The first chunk follows the 12 bytes of RIFF, a size and WAVE; the walk ends when fewer than
    // the 8 bytes of a chunk header are left.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::string id = bytes.substr(at, 4);
        std::size_t size = le(bytes, at + 4, 4);
        if (id == "fmt ") {
            channels = static_cast<int>(le(bytes, at + 10, 2));
            out.rate = le(bytes, at + 12, 4);
        } else if (id == "data") {
            // Clamped to what the file holds, as a writer that cannot seek back may leave a size
            // larger than the data.
            size = std::min(size, bytes.size() - at - 8);
            // Steps by whole frames, 2 bytes for each channel, so a stereo file yields its left
            // samples. The i + 1 leaves out an odd byte at the end.
            for (std::size_t i = at + 8; i + 1 < at + 8 + size; i += 2 * static_cast<std::size_t>(channels))
                out.samples.push_back(static_cast<std::int16_t>(le(bytes, i, 2)));
            break;
        }
        // Chunks start on even bytes: one of 5 bytes has a pad byte after it, so the next begins
        // 14 further on.
        at += 8 + size + (size & 1);
    }
    return out;
}

// The correlation of a and b over the middle of a, b shifted by the lag
// (within max_lag frames) that fits best.
double best_correlation(const std::vector<double>& a, const std::vector<double>& b, int max_lag)
{
    // The lowest a correlation can be, and what comes back when either signal is empty or silent
    // over the stretch.
    double best = -1;
    // Leaves out a tenth at each end, where an encoder's start-up and padding show: of 88200
    // samples, 8820 up to 79380 count.
    std::size_t from = a.size() / 10, to = a.size() * 9 / 10;
    for (int lag = -max_lag; lag <= max_lag; lag++) {
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = from; i < to; i++) {
            auto j = static_cast<std::ptrdiff_t>(i) + lag;
            if (j < 0 || static_cast<std::size_t>(j) >= b.size())
                continue;
            double x = a[i], y = b[static_cast<std::size_t>(j)];
            ab += x * y, aa += x * x, bb += y * y;
        }
        // Dividing by both energies takes the loudness out, so only the shape of the wave counts
        // and not a decoder's gain. The condition keeps silence from dividing by zero.
        if (aa > 0 && bb > 0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

// Over the middle half.
double pitch(const pcm& p)
{
    return crossing_pitch(p.samples, p.rate, p.samples.size() / 4, p.samples.size() * 3 / 4);
}

// Two seconds of a held 440 Hz tone under a softer fifth.
const std::string two_tones = "tone\na, 254, 2, 120\ntone\na, 170, 6, 120\n";

// The reference is the WAV the tool itself writes from the same script at the same rate. A
// lossless file has to give back every sample; a lossy one is held to its length, its waveform and
// its pitch.
TEST(SndrenderAudio, EachFileAsItsDecoderReadsIt)
{
    struct decoded {
        std::string ending;
        int rate;                          // of the file and of the WAV it is held against
        std::vector<std::string> decoder;  // {"flac", "-d", ...}: the input and output names follow
        bool lossless;
    };
    // 44100 is not a rate the tool takes for Opus, so that case runs at 48000.
    const std::vector<decoded> cases = {
        {".flac", 44100, {"/usr/bin/flac", "-d", "-s", "-f", "-o", "out.wav", "in"}, true},
        {".flac", 11025, {"/usr/bin/flac", "-d", "-s", "-f", "-o", "out.wav", "in"}, true},
        {".ogg", 44100, {"/usr/bin/oggdec", "-Q", "-o", "out.wav", "in"}, false},
        {".opus", 48000, {"/usr/bin/opusdec", "--quiet", "in", "out.wav"}, false},
        {".mp3", 44100, {"/usr/bin/mpg123", "-q", "-w", "out.wav", "in"}, false},
        {".mp3", 22050, {"/usr/bin/mpg123", "-q", "-w", "out.wav", "in"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending + " at " + std::to_string(c.rate));
        temp_dir dir;
        file_write(dir / "s.ass", two_tones);
        std::string rate = std::to_string(c.rate);
        ASSERT_EQ(tool_run(SNDRENDER, {"-i", "s.ass", "-o", "s.wav", "-r", rate}, dir.path().string()).status, 0);
        tool_result r = tool_run(SNDRENDER, {"-i", "s.ass", "-o", "s" + c.ending, "-r", rate}, dir.path().string());
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        std::vector<std::string> args(c.decoder.begin() + 1, c.decoder.end());
        for (auto& a : args)
            if (a == "in")
                a = "s" + c.ending;
        tool_result d = tool_run(c.decoder[0], args, dir.path().string());
        ASSERT_EQ(d.status, 0) << d.out << d.err;
        pcm want = wav_samples(file_read(dir / "s.wav")), got = wav_samples(file_read(dir / "out.wav"));
        EXPECT_EQ(got.rate, want.rate);
        if (c.lossless) {
            EXPECT_TRUE(got.samples == want.samples);
            continue;
        }
        // Signed milliseconds: 89200 frames against 88200 at 44100 is 22.7. Codecs work in blocks,
        // so the length may be off by up to 30 either way.
        double ms = 1000.0 * (static_cast<double>(got.samples.size()) - static_cast<double>(want.samples.size())) / c.rate;
        EXPECT_LT(std::abs(ms), 30) << got.samples.size() << " frames against " << want.samples.size();
        // A lag of rate / 100 is 10 ms, 441 frames at 44100: a codec may shift the sound by that
        // much and still match.
        EXPECT_GT(best_correlation(want.samples, got.samples, c.rate / 100), 0.95);
        EXPECT_NEAR(pitch(got), pitch(want), pitch(want) * 0.005);
    }
}

TEST(SndrenderAudio, EachKindLastsAsLongAsTheSoundAcrossPieces)
{
    // Six minutes at 8000 Hz, a piece of five and one of one: two notes of
    // three minutes, the second across the join, heard at their pitches on
    // either side of it, the file as long as the sound.
    const std::string script = "tone\na, 254, 2, 10800\n190, 2, 10800\n";
    constexpr int rate = 8000;
    constexpr std::size_t frames = 21600 / 60 * rate;
    // A tone's frequency is the clock / 32 / count, and 3579545 / 32 is about 111860, so 254 gives
    // 440.4 Hz and 190 gives 588.7. The second note starts at 180 s and the pieces meet at 300 s,
    // between the last two times.
    const std::vector<std::pair<int, double>> heard = {{90, 111860.0 / 254}, {240, 111860.0 / 190},
                                                       {330, 111860.0 / 190}};  // seconds in, hertz
    struct decoded {
        std::string ending;
        std::vector<std::string> decoder;  // "in" stands for the file
    };
    // The WAV has no decoder and is read as written. --rate 8000 makes opusdec write at the rate
    // the checks below count in.
    const std::vector<decoded> cases = {
        {".wav", {}},
        {".flac", {"/usr/bin/flac", "-d", "-s", "-f", "-o", "out.wav", "in"}},
        {".ogg", {"/usr/bin/oggdec", "-Q", "-o", "out.wav", "in"}},
        {".opus", {"/usr/bin/opusdec", "--quiet", "--rate", "8000", "in", "out.wav"}},
        {".mp3", {"/usr/bin/mpg123", "-q", "-w", "out.wav", "in"}},
    };
    for (const decoded& c : cases) {
        SCOPED_TRACE(c.ending);
        temp_dir dir;
        file_write(dir / "s.ass", script);
        std::string output = "s" + c.ending;
        ASSERT_EQ(tool_run(SNDRENDER, {"-i", "s.ass", "-o", output, "-r", "8000"}, dir.path().string()).status, 0);
        if (!c.decoder.empty()) {
            tool_result d = decoder_run(c.decoder, output, dir.path().string());
            ASSERT_EQ(d.status, 0) << d.out << d.err;
            output = "out.wav";
        }
        pcm got = wav_samples(file_read(dir / output));
        EXPECT_EQ(got.rate, static_cast<std::uint32_t>(rate));
        // Allows 30 ms, 240 frames, for a codec's padding. Losing even the one-minute piece would
        // be off by 480000 frames.
        EXPECT_NEAR(static_cast<double>(got.samples.size()), static_cast<double>(frames), rate * 0.03);
        for (const auto& [second, hertz] : heard) {
            // The window is a second to either side, and each time lies further than that from a
            // note's edge, so a single pitch fills it.
            std::size_t at = static_cast<std::size_t>(second) * rate;
            EXPECT_NEAR(crossing_pitch(got.samples, rate, at - rate, at + rate), hertz, hertz * 0.005)
                << second << " s in";
        }
    }
}

// The two outputs have different names and come from separate runs, so a file name, a date or a
// random number in them, such as a fresh serial for an Ogg stream, would show as a difference.
TEST(SndrenderAudio, TheSameInputGivesTheSameBytes)
{
    for (const char* ending : {".flac", ".ogg", ".opus", ".mp3", ".html"}) {
        SCOPED_TRACE(ending);
        temp_dir dir;
        file_write(dir / "s.ass", two_tones + "noise\nw, 2, 3, 60\n");
        ASSERT_EQ(tool_run(SNDRENDER, {"-i", "s.ass", "-o", std::string("a") + ending}, dir.path().string()).status, 0);
        ASSERT_EQ(tool_run(SNDRENDER, {"-i", "s.ass", "-o", std::string("b") + ending}, dir.path().string()).status, 0);
        EXPECT_EQ(file_read(dir / (std::string("a") + ending)), file_read(dir / (std::string("b") + ending)));
    }
}

TEST(SndrenderAudio, ThePageOfALongBusySoundStaysSmall)
{
    // 159 s: three chords a second and a noise beat, every channel busy
    std::string script;
    for (int k = 0; k < 3; k++) {
        script += "tone\n";
        // Counts stay within 200 to 899. Steps of 37 keep neighbouring notes different, and 101
        // sets the channels apart: the first goes 200, 237, 274 while the second starts at 301.
        for (int i = 0; i < 477; i++)
            script += "a, " + std::to_string(200 + (i * 37 + k * 101) % 700) + ", " + std::to_string(k + 1) + ", 20\n";
    }
    script += "noise\n";
    for (int i = 0; i < 954; i++)
        script += std::string(i % 2 ? "p" : "w") + ", " + std::to_string(i % 4) + ", 4, 10\n";
    temp_dir dir;
    file_write(dir / "long.ass", script);
    ASSERT_EQ(tool_run(SNDRENDER, {"-i", "long.ass", "-o", "long.html"}, dir.path().string()).status, 0);
    // Plain 16-bit samples would break this bound even at 8000 Hz: 159 s * 16000 bytes is 2544000.
    EXPECT_LT(fs::file_size(dir / "long.html"), 2'000'000u);
}

TEST(SndrenderAudio, BadRatesForEachKindLeaveNothing)
{
    const std::string opus = "8000, 12000, 16000, 24000 or 48000\n";
    const std::string mp3 = "8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000\n";
    // Opus and MP3 take listed rates, so 44000 is refused for .mp3 although it lies between two of
    // them; FLAC and Ogg take a range and are tried outside it. The .OPUS case shows that the
    // ending is matched whatever its case and named in small letters.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-o", "s.opus", "-r", "44100"}, "param_check(): -r 44100: .opus takes " + opus},
        {{"-o", "s.OPUS", "-r", "96000"}, "param_check(): -r 96000: .opus takes " + opus},
        {{"-o", "s.html", "-r", "22050"}, "param_check(): -r 22050: .html takes " + opus},
        {{"-o", "s.mp3", "-r", "96000"}, "param_check(): -r 96000: .mp3 takes " + mp3},
        {{"-o", "s.mp3", "-r", "44000"}, "param_check(): -r 44000: .mp3 takes " + mp3},
        {{"-o", "s.flac", "-r", "200000"}, "param_check(): -r 200000: .flac takes 8000 to 192000\n"},
        {{"-o", "s.ogg", "-r", "7999"}, "param_check(): -r 7999: .ogg takes 8000 to 192000\n"},
    };
    for (const auto& [options, out] : cases) {
        // Reads the output name and the rate by index, so each entry has to keep the order -o,
        // name, -r, rate.
        SCOPED_TRACE(options[1] + " " + options[3]);
        temp_dir dir;
        file_write(dir / "s.ass", two_tones);
        std::vector<std::string> args = {"-i", "s.ass"};
        args.insert(args.end(), options.begin(), options.end());
        tool_result r = tool_run(SNDRENDER, args, dir.path().string());
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(dir.listing(), "s.ass\n");
    }
}

TEST(SndrenderAudio, AWavThroughAPipe)
{
    temp_dir dir;
    file_write(dir / "s.ass", two_tones);
    // The reference for both forms below, header included. A pipe cannot be rewound, so the sizes
    // in the header have to be right when first written.
    ASSERT_EQ(tool_run(SNDRENDER, {"-i", "s.ass", "-o", "file.wav"}, dir.path().string()).status, 0);
    for (const char* how : {"-o - > piped.wav", "-o -.WAV -v | cat > piped.wav"}) {
        SCOPED_TRACE(how);
        tool_result r = tool_run("/bin/sh", {"-c", std::string(SNDRENDER) + " -i s.ass " + how}, dir.path().string());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(file_read(dir / "piped.wav"), file_read(dir / "file.wav"));
        EXPECT_EQ(r.out, "");  // what the tool says goes to standard error
        // 44 bytes of header and 2 s * 44100 frames * 2 bytes make the 176444.
        if (std::string(how).find("-v") != std::string::npos) {
            EXPECT_NE(r.err.find("main(): wrote 176444 bytes to \"-.WAV\"\n"), std::string::npos) << r.err;
        }
    }

    // A player that stops reading ends the run as a closed pipe does, and leaves nothing.
    std::string object("\x08\x00\x12\x00\x14\x00\x16\x00", 8);
    // Two notes of 65534 ticks (FE FF, low byte first) last 2184 s, about 193 MB of samples. That
    // is far more than head and the pipe's buffer take, so the tool is still writing when the
    // reader goes away.
    object += std::string("\xFE\xFF\x0F\x8E\x95\xFE\xFF\x0F\x8E\x95", 10) + std::string(8, '\xFF');
    file_write(dir / "long.aso", object);
    // Needs bash, as plain sh need not have PIPESTATUS. Its first entry is the tool's own status,
    // where the pipeline's would be that of head.
    tool_result closed = tool_run(
        "/bin/bash", {"-c", std::string(SNDRENDER) + " -i long.aso -o - | head -c 1000 > /dev/null; echo ${PIPESTATUS[0]}"},
        dir.path().string());
    EXPECT_EQ(closed.out, "141\n");  // 128 + SIGPIPE
    EXPECT_EQ(dir.listing(), "file.wav\nlong.aso\npiped.wav\ns.ass\n");

    // Refused, it says so on standard error, where a user piping to a player sees it.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refusals = {
        {{"-o", "-.ogg"}, "param_check(): only a WAV goes to standard output\n"},
        {{"-o", "-.mid"}, "param_check(): only a WAV goes to standard output\n"},
        {{"-o", "-", "-r", "1"}, "param_check(): -r 1: .wav takes 8000 to 192000\n"},
        {{"-OUTPUT", "-", "-chanels", "1"}, "param_parse(): invalid option \"-chanels\".\n"},
    };
    // Standard output has to stay empty, or the player would get text as sound. This holds for the
    // misspelt option too, met after -OUTPUT has already named standard output.
    for (const auto& [args, message] : refusals) {
        std::vector<std::string> all = {"-i", "s.ass"};
        all.insert(all.end(), args.begin(), args.end());
        SCOPED_TRACE(args_label(all));
        tool_result r = tool_run(SNDRENDER, all, dir.path().string());
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message);
    }
    tool_result terminal = tool_run(PYTHON, {tools + "/pty_run.py", "--stdout", SNDRENDER, "-i", "s.ass", "-o", "-"},
                                    dir.path().string());
    EXPECT_EQ(terminal.status, 255);
    // The terminal turns the message's newline into a carriage return and a newline, hence the
    // ending.
    EXPECT_EQ(terminal.out, "main(): standard output is a terminal: name a file or pipe to a player\r\n");
    EXPECT_EQ(dir.listing(), "file.wav\nlong.aso\npiped.wav\ns.ass\n");
}

TEST(SndrenderAudio, AProgressLineOnATerminalOnly)
{
    // a note of 65,534 ticks, 18 minutes: seconds of work for the Vorbis encoder
    std::string object("\x08\x00\x0D\x00\x0F\x00\x11\x00\xFE\xFF\x0F\x8E\x95", 13);
    object += std::string(8, '\xFF');
    temp_dir dir;
    file_write(dir / "long.aso", object);
    tool_result shown = tool_run(PYTHON, {tools + "/pty_run.py", SNDRENDER, "-i", "long.aso", "-o", "long.ogg"},
                                 dir.path().string());
    EXPECT_EQ(shown.status, 0);
    const std::string line = shown.out;
    EXPECT_EQ(line.rfind("\rrendering ", 0), 0u) << line;
    EXPECT_NE(line.find("% (", 0), std::string::npos);
    // 65534 / 60 is 1092 s, or 18 minutes and 12 seconds.
    EXPECT_NE(line.find(" of 18:12)"), std::string::npos) << line;
    EXPECT_GE(std::count(line.begin(), line.end(), '%'), 2) << "updated as it goes: " << line;
    // The last 42 characters are a carriage return, 40 spaces and another carriage return, which
    // wipe the line and leave the cursor at its start.
    EXPECT_EQ(line.substr(line.size() - 42), "\r" + std::string(40, ' ') + "\r") << "cleared at the end";

    // The same work without the terminal prints nothing on either stream, so a log or a script
    // sees no progress text.
    tool_result quiet = tool_run(SNDRENDER, {"-i", "long.aso", "-o", "quiet.ogg"}, dir.path().string());
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
}

}  // namespace
