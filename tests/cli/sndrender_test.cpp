// sndrender run as a subprocess: the VGM file byte for byte, the WAV file
// measured from its samples, and every refused input leaving no output.
#include <gtest/gtest.h>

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

// These tests run sndrender in temporary directories and check its exit status, its exact
// messages, the files left behind and the output itself. The VGM file is compared with a header,
// command stream and tag written out by hand. For sound, render() turns a script into a WAV file,
// wav_read() checks its header and loads the samples, and pitch() and peak() measure stretches of
// them. Inputs are written on the spot or copied from this fixtures folder, so a run cannot change
// the originals.
const fs::path fixtures = FIXTURES;

// The tool runs inside dir, so the relative names in args are also the names its messages print,
// whatever the temporary path is.
tool_result sndrender(const temp_dir& dir, const std::vector<std::string>& args)
{
    return tool_run(SNDRENDER, args, dir.path().string());
}

// Reads width bytes, 4 at most, from the highest down: 56 67 6D 20 gives 0x206D6756. The cast to
// unsigned char keeps bytes from 0x80 up from being sign-extended over the rest. The caller must
// see that at + width lies within bytes.
std::uint32_t le(const std::string& bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; i--)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

TEST(Sndrender, VgmOfTheWorkedObject)
{
    temp_dir dir;
    fs::copy_file(fixtures / "sndunpack/good/worked.aso", dir / "worked.aso");
    tool_result r = sndrender(dir, {"-i", "worked.aso", "-o", "worked.vgm"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    std::string vgm = file_read(dir / "worked.vgm");

    // 0x50 sends the next byte to the chip, 0x61 waits a little-endian count of samples and 0x66
    // ends the log. 8E 0F sets tone 1's count from its low four bits, E, and its high six, 0F:
    // 0xFE, or 254; 82 0E later makes it 0xE2, or 226. 95 is tone 1's attenuation 5. 22 56 is
    // 0x5622, or 22,050 samples, which is 30 ticks of 735.
    const std::string stream(
        "\x50\x9F\x50\xBF\x50\xDF\x50\xFF"                                  // all silent
        "\x50\x8E\x50\x0F\x50\x95\x50\xBF\x50\xDF\x50\xE7\x50\xF0"          // tick 0
        "\x61\x22\x56"                                                      // 30 ticks
        "\x50\x82\x50\x0E\x50\x95"                                          // tick 30
        "\x61\x22\x56"
        "\x50\x9F\x50\xFF"                                                  // tick 60
        "\x66",
        39);
    // GD3: the track name "worked" and ten empty strings, in UTF-16LE.
    std::string gd3("Gd3 \x00\x01\x00\x00\x22\x00\x00\x00w\0o\0r\0k\0e\0d\0\0\0", 26);
    // Each empty string is a two-byte terminator, so ten take 20 bytes. With the 14 bytes of
    // "worked" and its terminator they make the 34 (0x22) of the tag's length field, and the whole
    // tag is 26 + 20 = 46 bytes.
    gd3 += std::string(20, '\0');
    const std::uint32_t size = 0x40 + 39 + 46;

    struct field {
        std::size_t offset;
        int width;
        std::uint32_t value;
    };
    // Offsets in a VGM header count from the field that holds them, not from the start of the
    // file. The tag begins at 0x40 + 39 = 103, so the field at 0x14 holds 83, and the end of the
    // 149-byte file is 145 from the field at 0x04.
    const std::vector<field> header = {
        {0x00, 4, 0x206D6756},      // "Vgm "
        {0x04, 4, size - 4},        // end of file, from its field
        {0x08, 4, 0x151},           // version 1.51
        {0x0C, 4, 3579545},         // SN76489 clock
        {0x10, 4, 0},               // no YM2413
        {0x14, 4, 0x40 + 39 - 0x14},  // GD3 tag, from its field
        {0x18, 4, 60 * 735},        // total samples
        {0x1C, 4, 0},               // no loop
        {0x20, 4, 0},
        {0x24, 4, 60},              // rate
        {0x28, 2, 0x0006},          // noise feedback
        {0x2A, 1, 16},              // shift register width
        {0x2B, 1, 0x01},            // frequency count 0 sounds as 0x400
        {0x2C, 4, 0},
        {0x30, 4, 0},
        {0x34, 4, 0x0C},            // data at 0x40
        {0x38, 4, 0},
        {0x3C, 4, 0},
    };
    // This has to stop the test on a mismatch, since the reads below do not check their bounds.
    ASSERT_EQ(vgm.size(), size);
    for (const field& f : header)
        EXPECT_EQ(le(vgm, f.offset, f.width), f.value) << "header field at " << f.offset;
    EXPECT_EQ(vgm.substr(0x40, 39), stream);
    EXPECT_EQ(vgm.substr(0x40 + 39), gd3);
}

TEST(Sndrender, AScriptGivesTheVgmOfItsObject)
{
    temp_dir dir;
    fs::copy_file(fixtures / "sndpack/good/worked.ass", dir / "worked.ASS");
    fs::copy_file(fixtures / "sndpack/good/worked.aso", dir / "worked.aso");
    // The capitals in .ASS and .VGM check that both endings are recognised in either case.
    tool_result script = sndrender(dir, {"-i", "worked.ASS", "-o", "a.VGM", "-v"});
    EXPECT_EQ(script.status, 0);
    EXPECT_EQ(script.out, "main(): opening input file \"worked.ASS\"\n"
                          "main(): parsing input file \"worked.ASS\"\n"
                          "main(): channel 1: 2 notes, 60 ticks (1.00 s)\n"
                          "main(): channel 2: 0 notes, 0 ticks (0.00 s)\n"
                          "main(): channel 3: 0 notes, 0 ticks (0.00 s)\n"
                          "main(): channel 4: 1 note, 60 ticks (1.00 s)\n"
                          "main(): wrote 149 bytes to \"a.VGM\"\n");
    EXPECT_EQ(sndrender(dir, {"-i", "worked.aso", "-o", "b.vgm"}).status, 0);
    // The outputs have different names but must match byte for byte, track name included, so that
    // name cannot come from the output. Both inputs are called "worked".
    EXPECT_EQ(file_read(dir / "a.VGM"), file_read(dir / "b.vgm"));
}

struct wav_file {
    std::uint32_t rate = 0;
    // Samples keep their 16-bit scale, -32768 to 32767, and are not normalised to 1; the
    // thresholds in the tests are in these units.
    std::vector<double> samples;
};

// Holds the header to the plain 44-byte form, with one 16-bit mono channel and the data chunk
// reaching to the end of the file. A mismatch is reported and reading goes on, as a function that
// returns a value cannot use ASSERT.
wav_file wav_read(const std::string& bytes)
{
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size leaves out the "RIFF" mark and the size field itself, 8 bytes in all.
    EXPECT_EQ(le(bytes, 4, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le(bytes, 16, 4), 16u);
    EXPECT_EQ(le(bytes, 20, 2), 1u);  // PCM
    EXPECT_EQ(le(bytes, 22, 2), 1u);  // mono
    EXPECT_EQ(le(bytes, 28, 4), 2 * le(bytes, 24, 4));
    EXPECT_EQ(le(bytes, 32, 2), 2u);
    EXPECT_EQ(le(bytes, 34, 2), 16u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(le(bytes, 40, 4), bytes.size() - 44);
    wav_file wav;
    wav.rate = le(bytes, 24, 4);
    // The cast to a signed 16-bit value restores the sign: 0xFFFF becomes -1.
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2)
        wav.samples.push_back(static_cast<std::int16_t>(le(bytes, at, 2)));
    return wav;
}

double pitch(const wav_file& wav, std::size_t from, std::size_t to)
{
    return crossing_pitch(wav.samples, wav.rate, from, to);
}

// The largest magnitude in samples [from, to), or 0 for an empty range. to must not pass the
// number of samples, as it is not clamped.
double peak(const wav_file& wav, std::size_t from, std::size_t to)
{
    double most = 0;
    for (std::size_t i = from; i < to; i++)
        most = std::max(most, std::abs(wav.samples[i]));
    return most;
}

// Options follow the fixed arguments. Without -r the rate is 44,100 Hz, which the sample positions
// in many of the tests assume.
wav_file render(const std::string& script, std::vector<std::string> options = {})
{
    temp_dir dir;
    file_write(dir / "in.ass", script);
    std::vector<std::string> args = {"-i", "in.ass", "-o", "out.wav"};
    args.insert(args.end(), options.begin(), options.end());
    tool_result r = sndrender(dir, args);
    EXPECT_EQ(r.status, 0) << r.out;
    return wav_read(file_read(dir / "out.wav"));
}

TEST(Sndrender, WavPitchFollowsTheFrequencyCount)
{
    struct pitch_case {
        std::string note;
        double hertz;
    };
    // A tone sounds at the clock / (32 * count): 3,579,545 / 32 / 254 is 440.4 Hz. The note given
    // as 1000 Hz can only come near it, since counts are whole: 112 gives 998.8 Hz, inside the 3
    // Hz that 0.3% allows.
    const std::vector<pitch_case> cases = {
        {"tone\na, 254, 0, 60\n", 440.4},
        {"tone\na, 1023, 0, 60\n", 109.3},
        {"tone\na, 0, 0, 60\n", 109.3},  // the chip plays 0 as 0x400; the nearest libgme plays is 1023
        {"tone\nf, 1000, 0, 60\n", 1000.0},
        {"tone\ntone\na, 127, 0, 60\n", 880.8},
        {"noise\np, 0, 0, 60\n", 6991.0 / 16},  // periodic noise: the shift register's 16-bit period
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        wav_file wav = render(c.note);
        ASSERT_EQ(wav.samples.size(), 44100u);
        // Measuring from sample 4,410 leaves out the first tenth of a second.
        EXPECT_NEAR(pitch(wav, 4410, 44100), c.hertz, c.hertz * 0.003);
    }
}

TEST(Sndrender, WavTimingAttenuationAndChannels)
{
    wav_file silent = render("tone\na, 254, 15, 30\n");
    EXPECT_EQ(silent.samples.size(), 22050u);
    // Silence is tested as below 100, not as exactly 0, so a small residue in the samples is
    // allowed.
    EXPECT_LT(peak(silent, 0, silent.samples.size()), 100);

    // A leading rest of 30 ticks is kept: the note starts near 0.5 s.
    wav_file rest = render("tone\na, 254, 15, 30\n0, 0, 30\n", {"-r", "8000"});
    ASSERT_EQ(rest.rate, 8000u);
    ASSERT_EQ(rest.samples.size(), 8000u);
    std::size_t start = 0;
    // Stops at the first sample that reaches 1,000. If the note never sounds, start ends at 8,000
    // and the check below fails. The 40 samples allowed there are 5 ms at 8,000 Hz.
    while (start < rest.samples.size() && std::abs(rest.samples[start]) < 1000)
        start++;
    EXPECT_NEAR(static_cast<double>(start), 4000, 40);

    // Rounded frame counts: 7 ticks at 11025 Hz are 1286.25 frames.
    EXPECT_EQ(render("tone\na, 254, 0, 7\n", {"-r", "11025"}).samples.size(), 1286u);

    // -c 2: channel 1 is silent, channel 2 sounds.
    const std::string two = "tone\na, 254, 0, 60\ntone\na, 1023, 0, 60\n";
    wav_file both = render(two);
    wav_file second = render(two, {"-c", "2"});
    // Channel 1 would be heard at 440.4 Hz, so the pitch shows which of the two is left.
    EXPECT_NEAR(pitch(second, 4410, 44100), 109.3, 109.3 * 0.003);
    EXPECT_GT(peak(second, 4410, 44100), 1000);
    // The script has no notes on channels 3 and 4, so choosing them leaves silence for the full
    // length and not an error.
    EXPECT_LT(peak(render(two, {"-c", "34"}), 0, 44100), 100);
    // Two channels must be louder than one, which would not hold if each render were scaled up to
    // the same peak.
    EXPECT_GT(peak(both, 4410, 44100), peak(second, 4410, 44100));
}

TEST(Sndrender, FourLoudChannelsFitSixteenBits)
{
    // Each channel at its loudest at once: three tones of count 1023 that
    // start together after a rest (a tone is loudest at the edge after its
    // first half period), periodic noise on tone 3's pitch (loudest at the
    // edge after a run of one level, which falls on tone 3's); and a chord
    // of four.
    const std::vector<std::string> scripts = {
        "tone\na, 1023, 15, 10\n1023, 0, 110\ntone\na, 1023, 15, 10\n1023, 0, 110\n"
        "tone\na, 1023, 15, 10\n1023, 0, 110\nnoise\np, 3, 0, 120\n",
        "tone\na, 1023, 0, 120\ntone\na, 1022, 0, 120\ntone\na, 1021, 0, 120\nnoise\nw, 2, 0, 120\n",
    };
    // 8000 and 192000 are the ends of the range that .wav takes, and 44100 is its default.
    for (const std::string& script : scripts)
        for (const char* rate : {"8000", "44100", "192000"}) {
            SCOPED_TRACE(script + " at " + rate);
            wav_file wav = render(script, {"-r", rate});
            double loudest = peak(wav, 0, wav.samples.size());
            // A clipped sample would sit at 32767 or -32768, and both fail this strict bound.
            EXPECT_LT(loudest, 32767);
            EXPECT_GT(loudest, 27000) << "no softer than fitting needs";
        }
}

TEST(Sndrender, RefusedInputsAndOptionsLeaveNoOutput)
{
    struct refusal {
        std::string input, output;
        std::vector<std::string> options;
        std::string out;
    };
    // The rates 7999 and 192001 lie one step outside each end of the range. /dev/full is refused
    // for its ending, before any write, while no/folder/out.wav passes the option checks and fails
    // when the output is opened.
    const std::vector<refusal> cases = {
        {"bad.ass", "out.vgm", {}, "script_read(): invalid note type 'A' @ 2\n"},
        {"short.aso", "out.wav", {}, "main(): input is too short for a sound object\n"},
        {"missing.aso", "out.vgm", {}, "main(): unable to open input \"missing.aso\": No such file or directory\n"},
        {"missing.ass", "out.vgm", {}, "main(): unable to open input \"missing.ass\": No such file or directory\n"},
        {"good.aso", "out.aiff", {}, "param_check(): output must end in .vgm, .wav, .flac, .ogg, .opus, .mp3, .mid, .svg or .html\n"},
        {"good.aso", "out.vgm.txt", {}, "param_check(): output must end in .vgm, .wav, .flac, .ogg, .opus, .mp3, .mid, .svg or .html\n"},
        {"good.aso", "out.wav", {"-r", "7999"}, "param_check(): -r 7999: .wav takes 8000 to 192000\n"},
        {"good.aso", "out.wav", {"-r", "192001"}, "param_check(): -r 192001: .wav takes 8000 to 192000\n"},
        {"good.aso", "out.wav", {"-rate", "44100.0"}, "param_check(): -r 44100.0: .wav takes 8000 to 192000\n"},
        {"good.aso", "out.wav", {"-r", "-8000"}, "param_check(): -r -8000: .wav takes 8000 to 192000\n"},
        {"good.aso", "out.wav", {"-c", "5"}, "param_check(): -c 5: channels are digits 1 to 4, as 13 for channels 1 and 3\n"},
        {"good.aso", "out.wav", {"-c", "0"}, "param_check(): -c 0: channels are digits 1 to 4, as 13 for channels 1 and 3\n"},
        {"good.aso", "out.wav", {"-channels", ""}, "param_check(): -c \"\": channels are digits 1 to 4, as 13 for channels 1 and 3\n"},
        {"good.aso", "out.wav", {"-c", "1,2"}, "param_check(): -c 1,2: channels are digits 1 to 4, as 13 for channels 1 and 3\n"},
        {"good.aso", "/dev/full", {}, "param_check(): output must end in .vgm, .wav, .flac, .ogg, .opus, .mp3, .mid, .svg or .html\n"},
        {"good.aso", "no/folder/out.wav", {}, "main(): unable to open output \"no/folder/out.wav\": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.output);
        temp_dir dir;
        // The same three inputs are made for each case, so the "missing" names are the ones that
        // do not exist, and a single listing serves for all cases.
        file_write(dir / "bad.ass", "tone\nA, 1, 2, 3\n");
        file_write(dir / "short.aso", "\x08");
        fs::copy_file(fixtures / "sndunpack/good/worked.aso", dir / "good.aso");
        std::vector<std::string> args = {"-i", c.input, "-o", c.output};
        args.insert(args.end(), c.options.begin(), c.options.end());
        tool_result r = sndrender(dir, args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(dir.listing(), "bad.ass\ngood.aso\nshort.aso\n");
    }
}

TEST(Sndrender, SoundsTooLongForTheSampleCountAreRefused)
{
    // 90 notes of 65,534 ticks: 4,335,074,100 samples, past 32 bits.
    std::string object("\x08\x00\x0A\x00\x0C\x00\x0E\x00\xFF\xFF\xFF\xFF\xFF\xFF", 14);
    // A note is five bytes: a little-endian duration, two bytes of frequency or noise setting, and
    // the attenuation. 0xFFFE, or 65,534, is the longest duration, as 0xFFFF is the end mark. The
    // tones hold only end marks, so the notes go to channel 4. 90 is the fewest that overflow: 89
    // make 4,286,906,610 samples, still below 2^32.
    for (int i = 0; i < 90; i++)
        object += std::string("\xFE\xFF\x00\xE4\xF0", 5);
    // The end mark that closes channel 4.
    object += "\xFF\xFF";
    temp_dir dir;
    file_write(dir / "long.aso", object);
    for (const char* output : {"long.vgm", "long.wav"}) {
        tool_result r = sndrender(dir, {"-i", "long.aso", "-o", output});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "main(): sound too long to render\n");
    }
    EXPECT_EQ(dir.listing(), "long.aso\n");
}

TEST(Sndrender, FailedWritesKeepTheOldFile)
{
    temp_dir dir;
    fs::copy_file(fixtures / "sndunpack/good/worked.aso", dir / "good.aso");
    // /dev/full can be opened but every write to it fails with no space left. The link gives it a
    // name ending in .wav, so the run gets past the option check and as far as writing.
    fs::create_symlink("/dev/full", dir / "full.wav");
    tool_result r = sndrender(dir, {"-i", "good.aso", "-o", "full.wav"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "main(): unable to write output\n");

    file_write(dir / "old.vgm", "old");
    file_write(dir / "bad.aso", "\x08\x00");
    // A two-byte object is refused as input, and the output already there must not have been
    // emptied by then.
    EXPECT_EQ(sndrender(dir, {"-i", "bad.aso", "-o", "old.vgm"}).status, 255);
    EXPECT_EQ(file_read(dir / "old.vgm"), "old");
    // full.wav is still listed: the failed write must not remove the link.
    EXPECT_EQ(dir.listing(), "bad.aso\nfull.wav\ngood.aso\nold.vgm\n");
}

TEST(Sndrender, UsageText)
{
    const std::string usage =
        "sndrender v1.0\n"
        "render agi sound objects (.aso) or scripts (.ass) to vgm logs, audio files (.wav, .flac,\n"
        ".ogg, .opus, .mp3), midi files, piano rolls (.svg) or pages to watch and listen (.html)\n"
        "\n"
        "-i, -input = input object name, or script name ending in .ass\n"
        "-o, -output = output name ending in .vgm, .wav, .flac, .ogg, .opus, .mp3, .mid, .svg or .html,\n"
        "              or - for a wav on standard output (sndrender -i x.aso -o - | aplay)\n"
        "-r, -rate = sample rate in hz: .wav, .flac and .ogg 8000 to 192000 (default 44100);\n"
        "            .opus and .html 8000, 12000, 16000, 24000 or 48000 (default 48000);\n"
        "            .mp3 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000 (default 44100)\n"
        "-c, -channels = the channels that sound, as digits 1 to 4 (default 1234)\n"
        "-a, -as = play as an interpreter does: its version (2.089, 2.272, 2.411, 2.425, 2.440, 2.917,\n"
        "          2.936, 3.002.086, 3.002.149 ...), pc or scummvm\n"
        "-h, -help = print the help message\n"
        "-v, -verbose = print interesting messages that correspond with the current activity.\n";
    temp_dir dir;
    // With no arguments both missing files are reported, each followed by a blank line, then the
    // usage, and the status is still 0.
    tool_result none = sndrender(dir, {});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "param_check(): input file not defined\n\nparam_check(): output file not defined\n\n" + usage);
    // -h comes before the other checks: x.aso does not exist and .aiff is not an accepted ending,
    // yet only the usage is printed.
    tool_result help = sndrender(dir, {"-h", "-i", "x.aso", "-o", "x.aiff"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usage);
    EXPECT_EQ(dir.listing(), "");
}

}  // namespace
