// sndimport run as a subprocess: files written by another program (the
// python3-mido writer, which these tests need) imported without a fault,
// the object exactly what sndpack makes of the script, a sound taken to
// MIDI by sndrender and brought back byte for byte, and every refusal
// leaving no output behind.  sndimport_arrange_test.cpp checks -A.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;

// Runs the tool with the temporary directory as its working directory, so tests pass bare file
// names such as "tune.mid" and look for the results under dir.
tool_result sndimport(const temp_dir& dir, const std::vector<std::string>& args)
{
    return tool_run(SNDIMPORT, args, dir.path().string());
}

// The MIDI files tests/tools/mido_write.py writes, in dir.
void mido_files(const temp_dir& dir)
{
    // The "." makes the writer put its files in dir. ASSERT_EQ needs a function returning void,
    // and a failure leaves this helper only: the calling test goes on to its own checks.
    tool_result r = tool_run(PYTHON, {TEST_TOOLS "/mido_write.py", "."}, dir.path().string());
    ASSERT_EQ(r.status, 0) << r.err;
}

// Drops the line that names the input file, the one line that must differ between two imports of
// the same music. Without a newline, find gives npos, npos + 1 wraps to 0 and the whole text comes
// back.
std::string after_first_line(const std::string& text) { return text.substr(text.find('\n') + 1); }

TEST(Sndimport, FilesOfAnotherWriterImportAsTheScriptAndObjectSndpackAgreesWith)
{
    temp_dir dir;
    mido_files(dir);
    tool_result one = sndimport(dir, {"-i", "tune.mid", "-o", "tune.ass"});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, "");
    tool_result zero = sndimport(dir, {"-i", "format0.mid", "-o", "zero.ass"});
    EXPECT_EQ(zero.status, 0);
    EXPECT_EQ(zero.out, "");
    // The same tune stored as several tracks and as a single one must give the same script, apart
    // from the name in its first line.
    EXPECT_EQ(after_first_line(file_read(dir / "tune.ass")), after_first_line(file_read(dir / "zero.ass")));

    std::string script = file_read(dir / "tune.ass");
    // Only the comment block ahead of the first "# type" is compared. The tempo figures follow
    // from 60,000,000 us a minute: 60,000,000 / 600,000 = 100.00 and 60,000,000 / 500,000 =
    // 120.00.
    EXPECT_EQ(script.substr(0, script.find("# type")),
              "# imported from \"tune.mid\"\n"
              "# tempo 600000 us a quarter (100.00 a minute) at tick 0\n"
              "# tempo 500000 us a quarter (120.00 a minute) at tick 768\n"
              "# mapping tone 1 <- MIDI 1; tone 2 <- MIDI 2; tone 3 <- MIDI 3; noise <- MIDI 10\n\n");

    // Two routes to one object: straight from MIDI, and through the script imported above and then
    // packed. Equal bytes show that the script loses nothing the object holds.
    EXPECT_EQ(sndimport(dir, {"-i", "tune.mid", "-o", "tune.aso"}).status, 0);
    EXPECT_EQ(tool_run(SNDPACK, {"-i", "tune.ass", "-o", "packed.aso"}, dir.path().string()).status, 0);
    EXPECT_EQ(file_read(dir / "tune.aso"), file_read(dir / "packed.aso"));
    // Ties the example to the generator: a change to the tune in mido_write.py fails here until
    // the example is replaced as well.
    EXPECT_EQ(file_read(dir / "tune.mid"), file_read(EXAMPLES "/tune.mid"));  // the shipped example
}

TEST(Sndimport, TheExamplesComeBackFromMidiByteForByte)
{
    for (const char* example : {"scale", "siren"}) {
        SCOPED_TRACE(example);
        temp_dir dir;
        std::string script = std::string(EXAMPLES "/") + example + ".ass";
        // The steps here and on the next line are asserted because the comparison below reads what
        // they produce; a failure ends the test at its cause.
        ASSERT_EQ(tool_run(SNDRENDER, {"-i", script, "-o", "x.mid"}, dir.path().string()).status, 0);
        ASSERT_EQ(tool_run(SNDPACK, {"-i", script, "-o", "packed.aso"}, dir.path().string()).status, 0);
        tool_result r = sndimport(dir, {"-i", "x.mid", "-o", "back.aso"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(file_read(dir / "back.aso"), file_read(dir / "packed.aso"));
    }
}

TEST(Sndimport, VerboseNamesTheFileTheMappingAndEveryChange)
{
    temp_dir dir;
    mido_files(dir);
    // "1,2,3//" merges three MIDI channels into tone 1 and leaves tones 2 and 3 empty, while -n 0
    // leaves MIDI channel 10 without a target. One voice for three channels forces the cuts, and
    // the unmapped channel gives the drops.
    tool_result r = sndimport(dir, {"-i", "tune.mid", "-o", "t.ass", "-m", "1,2,3//", "-n", "0", "-t", "-12", "-v"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "main(): 1 note dropped: on a MIDI channel the map leaves out (first at tick 0, MIDI channel 10, key 36)\n"
              "main(): 1 note cut: a newer note in the same channel (first at tick 0, MIDI channel 1, key 72)\n"
              "main(): MIDI format 1, 5 tracks, division 96 ticks a quarter\n"
              "main(): tempo 600000 us a quarter (100.00 a minute) at tick 0\n"
              "main(): tempo 500000 us a quarter (120.00 a minute) at tick 768\n"
              "main(): mapping tone 1 <- MIDI 1,2,3; tone 2 <- MIDI none; tone 3 <- MIDI none; noise <- MIDI none\n"
              "main(): channel 1: 24 notes\n"
              "main(): channel 2: 0 notes\n"
              "main(): channel 3: 0 notes\n"
              "main(): channel 4: 0 notes\n"
              "main(): 24 notes dropped: on a MIDI channel the map leaves out\n"
              "main(): 18 notes cut: a newer note in the same channel\n");
}

TEST(Sndimport, RefusalsLeaveNoOutput)
{
    // The explicit length keeps the NUL bytes, at which a plain C string would end. The 14 bytes
    // are the id, a length of 6, format 1, one track and division 0x60 = 96. No track chunk
    // follows, so used alone it fails at byte 14.
    const std::string header("MThd\0\0\0\6\0\1\0\1\0\x60", 14);
    // One refused run: the bytes of in.mid, the options added after "-i in.mid", and the complete
    // expected output.
    struct refusal {
        std::string label, input;
        std::vector<std::string> options;
        std::string out;
    };
    // The param_check() cases reuse the header without a track, itself an invalid file, so getting
    // the option's message shows that options are judged before the input is parsed. In "truncated
    // event" the track data starts at byte 22: delta time, status at 23, key at 24, then no
    // velocity.
    const std::vector<refusal> cases = {
        {"not MIDI", "RIFF....WAVE", {}, "main(): not a MIDI or VGM file\n"},
        {"no track", header, {}, "main(): invalid MIDI file: fewer track chunks than the header counts at byte 14\n"},
        {"truncated event", header + std::string("MTrk\0\0\0\3\0\x90\x3C", 11), {},
         "main(): invalid MIDI file: event runs past the end of the track at byte 24\n"},
        {"format 2", std::string("MThd\0\0\0\6\0\2\0\0\0\x60", 14), {}, "main(): MIDI format 2 is not supported\n"},
        {"wrong ending", header, {"-o", "out.mid"}, "param_check(): output must end in .ass or .aso\n"},
        {"two lists", header, {"-m", "1/2"},
         "param_check(): -m 1/2: the map is three lists of MIDI channels joined by /, as 1/2,3/\n"},
        {"four lists", header, {"-m", "1/2/3/4"},
         "param_check(): -m 1/2/3/4: the map is three lists of MIDI channels joined by /, as 1/2,3/\n"},
        {"channel 17", header, {"-m", "17//"},
         "param_check(): -m 17//: 17 is not a MIDI channel 1 to 16\n"},
        {"named twice", header, {"-m", "1/1/"},
         "param_check(): -m 1/1/: MIDI channel 1 is named twice: it feeds one tone channel at most\n"},
        {"empty item", header, {"-m", "1,/2/"},
         "param_check(): -m 1,/2/: \"\" is not a MIDI channel 1 to 16\n"},
        {"the noise channel", header, {"-m", "10//"},
         "param_check(): -m 10//: MIDI channel 10 feeds the noise channel (-n 0 for none)\n"},
        {"noise 17", header, {"-n", "17"},
         "param_check(): -n 17: the noise takes a MIDI channel 1 to 16, or 0 for none\n"},
        {"transpose 49", header, {"-t", "49"},
         "param_check(): -t 49: transpositions are whole semitones, -48 to 48\n"},
        {"transpose -49", header, {"-t", "-49"},
         "param_check(): -t -49: transpositions are whole semitones, -48 to 48\n"},
        {"transpose 1.5", header, {"-t", "1.5"},
         "param_check(): -t 1.5: transpositions are whole semitones, -48 to 48\n"},
        {"step 9", header, {"-A", "-s", "9"}, "param_check(): -s 9: the arpeggio's step is 1 to 8 ticks\n"},
        {"step 0", header, {"-A", "-s", "0"}, "param_check(): -s 0: the arpeggio's step is 1 to 8 ticks\n"},
        {"step without -A", header, {"-s", "2"}, "param_check(): -s 2: the arpeggio's step applies with -A\n"},
        {"arranging a VGM file", std::string("Vgm \0\0\0\0", 8), {"-A"},
         "main(): -A applies to MIDI input: a VGM file comes in as it plays\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        temp_dir dir;
        file_write(dir / "in.mid", c.input);
        // An output that already exists shows more than an absent one would: a refused run must
        // neither empty nor replace it.
        file_write(dir / "old.ass", "old output");
        std::vector<std::string> args = {"-i", "in.mid"};
        // Only the first option is looked at, so a case with its own output name must put -o first
        // in its list.
        if (c.options.empty() || c.options[0] != "-o")
            args.insert(args.end(), {"-o", "old.ass"});
        args.insert(args.end(), c.options.begin(), c.options.end());
        tool_result r = sndimport(dir, args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(file_read(dir / "old.ass"), "old output");
        // The full listing also catches a stray file under another name, such as out.mid in the
        // "wrong ending" case.
        EXPECT_EQ(dir.listing(), "in.mid\nold.ass\n");
    }
}

TEST(Sndimport, ASoundTooLongForItsHeaderIsRefused)
{
    // 13,200 notes in one channel: channel 2 would start past byte 65535.
    temp_dir dir;
    std::string track;
    // Eight bytes a note: delta 0, note on for key 0x45, delta 0x10 = 16 ticks, note off. A note
    // in an AGI sound object takes five bytes, so 13,200 of them fill 66,000, more than a 16-bit
    // offset can reach past.
    for (int i = 0; i < 13200; i++)
        track += std::string("\x00\x90\x45\x40\x10\x80\x45\x00", 8);
    // The end-of-track event has to be added before the length is taken, since the chunk length
    // counts it: 13,200 * 8 + 4 = 105,604 bytes.
    track += std::string("\x00\xFF\x2F\x00", 4);
    // MIDI chunk lengths are big-endian. Each cast keeps the low eight bits, so 105,604 =
    // 0x00019C84 becomes 00 01 9C 84.
    std::string length = {static_cast<char>(track.size() >> 24), static_cast<char>(track.size() >> 16),
                          static_cast<char>(track.size() >> 8), static_cast<char>(track.size())};
    file_write(dir / "long.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\x10MTrk", 18) + length + track);
    tool_result r = sndimport(dir, {"-i", "long.mid", "-o", "long.aso"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "main(): sound too long: channel 2 would start past byte 65535\n");
    EXPECT_EQ(dir.listing(), "long.mid\n");
}

TEST(Sndimport, UsageText)
{
    const std::string usage =
        "sndimport v1.0\n"
        "import a midi file (.mid) or a vgm log (.vgm, .vgz) as an agi sound script (.ass) or object (.aso)\n"
        "\n"
        "-i, -input = input midi or vgm file name\n"
        "-o, -output = output name ending in .ass or .aso\n"
        "-m, -map = the midi channels of tone channels 1/2/3, as comma lists joined by / (\"1/2,3/\")\n"
        "-n, -noise = the midi channel of the noise channel, 0 for none (default 10)\n"
        "-t, -transpose = semitones added to every tone note, -48 to 48 (default 0)\n"
        "-A, -arrange = arrange every note for three voices: top line, arpeggio, bass\n"
        "-s, -step = ticks of each note of the arpeggio with -A, 1 to 8 (default 1)\n"
        "-h, -help = print the help message\n"
        "-v, -verbose = print interesting messages that correspond with the current activity.\n";
    temp_dir dir;
    // A missing output name prints the reason and then the usage, yet exits with 0, unlike the
    // refusals above.
    tool_result none = sndimport(dir, {"-i", "x.mid"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "param_check(): output file not defined\n\n" + usage);
    // Help wins over everything else on the line: neither the absent x.mid nor the unsupported
    // .wav ending is reported.
    tool_result help = sndimport(dir, {"-h", "-i", "x.mid", "-o", "x.wav"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usage);
    // A stray argument is reported but does not stop the run, which goes on and fails only when it
    // opens the input.
    tool_result stray = sndimport(dir, {"-i", "missing.mid", "-o", "x.ass", "extra"});
    EXPECT_EQ(stray.status, 255);
    EXPECT_EQ(stray.out, "what do you want me to do with this: \"extra\"?\n"
                         "main(): unable to open input \"missing.mid\": No such file or directory\n");
    EXPECT_EQ(dir.listing(), "");
}

}  // namespace
