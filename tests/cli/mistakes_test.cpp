// The small mistakes everyone makes, to the newer tools: a misspelt
// option, an option without its value, the same option twice, a value
// the option does not take.  Each ends the run with its message (for a
// value, the values that would do) and 255, before anything is read or
// written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/tool.h"

namespace {

// One run of a tool. No status is held here, since expect_refused wants 255 of each case.
struct mistake {
    std::string program;
    std::vector<std::string> args;  // run in a folder with in.ass, in.mid, old.wav, old.ass and game/
    // Compared whole, with its line end, so a second message or a stray line fails the case too.
    std::string out;
};

// Each case ends with status 255 and its message, and leaves the folder
// and the game as they were.
void expect_refused(const std::vector<mistake>& cases)
{
    // Each case gets its own folder, so a tool that did write something spoils its own case and
    // not the ones after it.
    for (const auto& c : cases) {
        // The cases share the same EXPECT lines, so a failure can only be told apart by the
        // arguments traced here.
        SCOPED_TRACE(args_label(c.args));
        temp_dir dir;
        file_write(dir / "in.ass", "tone\na, 254, 0, 30\n");
        file_write(dir / "in.mid", file_read(EXAMPLES "/tune.mid"));
        // Many cases name old.wav or old.ass as their output. A tool that opened its output before
        // checking its options would empty the file, and the known contents show that.
        file_write(dir / "old.wav", "old output");
        file_write(dir / "old.ass", "old output");
        // With no options, copy makes the target folder and copies the files directly inside it,
        // but does not go down into subfolders.
        std::filesystem::copy(EXAMPLES "/game", dir / "game");
        // Taken from the copy before the run. The directory and the volume are joined so that one
        // comparison covers both.
        std::string game_before = file_read(dir / "game/SNDDIR") + file_read(dir / "game/VOL.0");
        tool_result r = tool_run(c.program, c.args, dir.path().string());
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(file_read(dir / "old.wav"), "old output");
        EXPECT_EQ(file_read(dir / "old.ass"), "old output");
        // The listing is exact, so an output such as new.wav or other.ass that should never have
        // been made fails here. It shows only names, and the game only as a folder, which is why
        // the contents are compared separately.
        EXPECT_EQ(dir.listing(), "game\nin.ass\nin.mid\nold.ass\nold.wav\n");
        EXPECT_EQ(file_read(dir / "game/SNDDIR") + file_read(dir / "game/VOL.0"), game_before);
    }
}

// These are the mistakes the parser finds, before any value is looked at: an unknown option, one
// that ends the line without its value, and one given twice.
TEST(Mistakes, AMistakenOptionEndsTheRunAndChangesNothing)
{
    // The message quotes the option as it was typed. -v followed by -VERBOSE counts as a
    // duplicate, so the short and long names are one option and case does not matter. Repeating
    // the same value is refused as well, as in -d 1 -d 1. Only the first mistake is reported: the
    // 13 left over after -chanels gets no line of its own.
    expect_refused({
        {SNDRENDER, {"-i", "in.ass", "-o", "old.wav", "-chanels", "13"}, "param_parse(): invalid option \"-chanels\".\n"},
        {SNDRENDER, {"-i", "in.ass", "-o", "old.wav", "-verbsoe"}, "param_parse(): invalid option \"-verbsoe\".\n"},
        {SNDRENDER, {"-i", "in.ass", "-o", "old.wav", "-r"}, "param_parse(): dangling option \"-r\" with no data.\n"},
        {SNDRENDER, {"-i", "in.ass", "-o", "old.wav", "-c", "1", "-c", "2"},
         "param_parse(): duplicate option \"-c\".\n"},
        {SNDRENDER, {"-i", "in.ass", "-o", "old.wav", "-v", "-VERBOSE"},
         "param_parse(): duplicate option \"-VERBOSE\".\n"},
        {SNDIMPORT, {"-i", "in.mid", "-o", "old.ass", "-transpoze", "12"},
         "param_parse(): invalid option \"-transpoze\".\n"},
        {SNDIMPORT, {"-i", "in.mid", "-o", "old.ass", "-t"}, "param_parse(): dangling option \"-t\" with no data.\n"},
        {SNDIMPORT, {"-i", "in.mid", "-o", "old.ass", "-o", "other.ass"}, "param_parse(): duplicate option \"-o\".\n"},
        {SNDGAME, {"-g", "game", "-x", "1", "-o", "old.wav", "-rate", "8000", "-chanel", "1"},
         "param_parse(): invalid option \"-chanel\".\n"},
        {SNDGAME, {"-g", "game", "-x", "1", "-o", "old.wav", "-a"}, "param_parse(): dangling option \"-a\" with no data.\n"},
        {SNDGAME, {"-g", "game", "-l", "-l"}, "param_parse(): duplicate option \"-l\".\n"},
        {SNDGAME, {"-g", "game", "-d", "1", "-d", "1"}, "param_parse(): duplicate option \"-d\".\n"},
    });
}

// These options parse, but param_check refuses their values. The strings below are the tails of
// its messages; each case puts the option and the value in front.
TEST(Mistakes, ARefusedValueNamesTheValuesThatWouldDo)
{
    // The option by its letter however it was typed, the value as given.
    const std::string wav_rates = ": .wav takes 8000 to 192000\n";
    // Begins after the file ending, unlike the .wav and .mp3 tails, because .opus and .html pages
    // share these rates and each case adds its own ending.
    const std::string opus_rates = " takes 8000, 12000, 16000, 24000 or 48000\n";
    // A list and not a range: 44000 lies between two of the rates and is still refused.
    const std::string mp3_rates = ": .mp3 takes 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000\n";
    // The value is a run of digits without separators, so 1,3 fails on its comma and 5 on its
    // range. An empty value is shown as "" so that the message does not seem to lack one.
    const std::string channels = ": channels are digits 1 to 4, as 13 for channels 1 and 3\n";
    const std::string interpreters = ": interpreters are versions 2 and 3, as 2.917 or 3.002.149, pc, or scummvm\n";
    // The cases use 49 and -49, one step past each end, and 1.5, which is in range but not whole.
    const std::string semitones = ": transpositions are whole semitones, -48 to 48\n";
    const std::string noise = ": the noise takes a MIDI channel 1 to 16, or 0 for none\n";
    // Both slashes are needed even when a list is empty: 1/2 has one and is refused, while 1/17/
    // has the right shape and gets a message about the 17 instead.
    const std::string lists = ": the map is three lists of MIDI channels joined by /, as 1/2,3/\n";
    // Has no line end, because -x goes on with ", or all" while -p and -d stop here.
    const std::string sounds = ": sounds are numbered 0 to 255";
    // Ends with -o, so the first argument added must be the output's name. Its ending decides
    // which rates the message lists.
    const std::vector<std::string> render = {"-i", "in.ass", "-o"};
    // Takes the arguments by value and extends that copy, so render stays the same for the next
    // case.
    auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // The case with missing.ass shows the order of work: the complaint is about the rate and not
    // the file, so values are checked before the input is opened. Endings are matched without
    // regard to case, as new.HTML is reported as .html. When -x all writes a folder there is no
    // ending to go by, and -k opus decides the rates.
    expect_refused({
        {SNDRENDER, with(render, {"old.wav", "-r", "7999"}), "param_check(): -r 7999" + wav_rates},
        {SNDRENDER, with(render, {"old.wav", "-rate", "192001"}), "param_check(): -r 192001" + wav_rates},
        {SNDRENDER, with(render, {"old.wav", "-r", "44100.0"}), "param_check(): -r 44100.0" + wav_rates},
        {SNDRENDER, with(render, {"new.vgm", "-r", "0"}), "param_check(): -r 0: .vgm takes 8000 to 192000\n"},
        {SNDRENDER, with(render, {"new.opus", "-r", "44100"}), "param_check(): -r 44100: .opus" + opus_rates},
        {SNDRENDER, with(render, {"new.HTML", "-r", "22050"}), "param_check(): -r 22050: .html" + opus_rates},
        {SNDRENDER, with(render, {"new.mp3", "-r", "44000"}), "param_check(): -r 44000" + mp3_rates},
        {SNDRENDER, with(render, {"old.wav", "-c", "5"}), "param_check(): -c 5" + channels},
        {SNDRENDER, with(render, {"old.wav", "-channels", "1,3"}), "param_check(): -c 1,3" + channels},
        {SNDRENDER, with(render, {"old.wav", "-c", ""}), "param_check(): -c \"\"" + channels},
        {SNDRENDER, with(render, {"old.wav", "-a", "4.0"}), "param_check(): -a 4.0" + interpreters},
        {SNDRENDER, {"-i", "missing.ass", "-o", "new.wav", "-r", "7999"}, "param_check(): -r 7999" + wav_rates},
        {SNDIMPORT, {"-i", "in.mid", "-o", "old.ass", "-t", "49"}, "param_check(): -t 49" + semitones},
        {SNDIMPORT, {"-i", "in.mid", "-o", "old.ass", "-transpose", "-49"}, "param_check(): -t -49" + semitones},
        {SNDIMPORT, {"-i", "in.mid", "-o", "old.ass", "-t", "1.5"}, "param_check(): -t 1.5" + semitones},
        {SNDIMPORT, {"-i", "in.mid", "-o", "old.ass", "-n", "17"}, "param_check(): -n 17" + noise},
        {SNDIMPORT, {"-i", "in.mid", "-o", "old.ass", "-noise", "-1"}, "param_check(): -n -1" + noise},
        {SNDIMPORT, {"-i", "in.mid", "-o", "old.ass", "-m", "1/2"}, "param_check(): -m 1/2" + lists},
        {SNDIMPORT, {"-i", "in.mid", "-o", "old.ass", "-m", ""}, "param_check(): -m \"\"" + lists},
        {SNDIMPORT, {"-i", "in.mid", "-o", "old.ass", "-m", "1/17/"},
         "param_check(): -m 1/17/: 17 is not a MIDI channel 1 to 16\n"},
        {SNDIMPORT, {"-i", "in.mid", "-o", "old.ass", "-m", "2,1/3/1"},
         "param_check(): -m 2,1/3/1: MIDI channel 1 is named twice: it feeds one tone channel at most\n"},
        {SNDIMPORT, {"-i", "in.mid", "-o", "old.ass", "-m", "1/2/3", "-n", "3"},
         "param_check(): -m 1/2/3: MIDI channel 3 feeds the noise channel (-n 0 for none)\n"},
        {SNDGAME, {"-g", "game", "-x", "256", "-o", "new.aso"}, "param_check(): -x 256" + sounds + ", or all\n"},
        {SNDGAME, {"-g", "game", "-p", "1000", "-i", "in.ass"}, "param_check(): -p 1000" + sounds + "\n"},
        {SNDGAME, {"-g", "game", "-delete", "x"}, "param_check(): -d x" + sounds + "\n"},
        {SNDGAME, {"-g", "game", "-x", "1", "-o", "new.opus", "-r", "44100"},
         "param_check(): -r 44100: .opus" + opus_rates},
        {SNDGAME, {"-g", "game", "-x", "all", "-o", "new", "-k", "opus", "-r", "22050"},
         "param_check(): -r 22050: .opus" + opus_rates},
        {SNDGAME, {"-g", "game", "-x", "1", "-o", "new.wav", "-c", "0"}, "param_check(): -c 0" + channels},
        {SNDGAME, {"-g", "game", "-x", "1", "-o", "new.wav", "-a", "2.9x"}, "param_check(): -a 2.9x" + interpreters},
        {SNDGAME, {"-g", "game", "-x", "all", "-o", "new", "-kind", "aif"},
         "param_check(): -k aif: kinds are aso, ass, vgm, wav, flac, ogg, opus, mp3, mid, svg or html\n"},
    });
}

// One file cannot hold all the sounds unless it is an .html page. The refusal takes the kind from
// the ending that was typed and names the -k that would give a folder of such files.
TEST(Mistakes, ExtractingAllToAFileIsRefusedWithTheKindThatMakesIt)
{
    const std::string folder = "param_check(): -x all writes a folder, or one page (.html); ";
    // Ends with -o, so each list passed to with must begin with the output's name.
    const std::vector<std::string> all = {"-g", "game", "-x", "all", "-o"};
    auto with = [&all](const std::vector<std::string>& more) {
        std::vector<std::string> args = all;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // The advice follows the ending and not a -k already given: x.svg with -k wav is told of -k
    // svg. x.html is allowed with -x all, so there it is the -k that is refused.
    expect_refused({
        {SNDGAME, with({"x.wav"}), folder + "-k wav makes every sound a WAV\n"},
        {SNDGAME, with({"x.OGG"}), folder + "-k ogg makes every sound an Ogg Vorbis file\n"},
        {SNDGAME, with({"x.mid"}), folder + "-k mid makes every sound a MIDI file\n"},
        {SNDGAME, with({"x.aso"}), folder + "-k aso makes every sound an object\n"},
        {SNDGAME, with({"x.ass"}), folder + "-k ass makes every sound a script\n"},
        {SNDGAME, with({"x.svg", "-k", "wav"}), folder + "-k svg makes every sound an SVG piano roll\n"},
        {SNDGAME, with({"x.html", "-k", "wav"}), "param_check(): -k applies to -x all into a folder\n"},
        // Refused before the game is looked for.
        {SNDGAME, {"-g", "no-game", "-x", "all", "-o", "x.wav"}, folder + "-k wav makes every sound a WAV\n"},
    });

    // A dot in a folder's name that ends in no kind of file is a folder's.
    temp_dir dir;
    // expect_refused makes and drops its own folders, so this run needs a game of its own.
    std::filesystem::copy(EXAMPLES "/game", dir / "game");
    // No -k is given here, and the sounds come out as .aso objects.
    tool_result r = tool_run(SNDGAME, with({"sounds.v2"}), dir.path().string());
    EXPECT_EQ(r.status, 0) << r.out;
    std::filesystem::path made = dir.path() / "sounds.v2";
    // The whole list is compared, so an extra, missing or misnumbered object fails.
    EXPECT_EQ(files_ending(made, ".aso"),
              (std::vector<std::filesystem::path>{made / "sound.1.aso", made / "sound.2.aso", made / "sound.3.aso"}));
}

// Values out of range are not refused: the run succeeds, and a notice tells what will be heard.
// The test then proves the notices true by comparing with what sndpack makes of the same script.
TEST(Mistakes, ValuesThatDoNotFitAreNamedAndPlayAsSndpackMakesThem)
{
    const std::string script = "# values the chip plays otherwise\n"
                               "tone\n"
                               "f, 100, 0, 10\n"            // line 3
                               "a, 1500, 16, 10\n"          // line 4
                               "f, 300000, 3, 5\n"          // line 5
                               "f, 109.24, 3, 5\n"          // count 1024, stored as 0: fits
                               "a, -3, 2, 5\n"              // line 7
                               "noise\n"
                               "w, 7, 20, 5\n"              // line 9
                               "p, 2, 4, 5\n"
                               "p, 2, -1, 5\n";             // line 11
    const std::string notices =
        "main(): line 3: 100 Hz is below the lowest tone (109.3 Hz): it plays as count 95, 1177.5 Hz\n"
        "main(): line 4: count 1500 is outside 0 to 1023: it plays as count 476, 235.0 Hz\n"
        "main(): line 4: attenuation 16 is outside 0 to 15: it plays as 0, the loudest\n"
        "main(): line 5: 300000 Hz is above the highest tone (111860 Hz): it plays as count 0, 109.2 Hz\n"
        "main(): line 7: count -3 is outside 0 to 1023: it plays as count 1022, 109.5 Hz\n"
        "main(): line 9: noise setting 7 is outside 0 to 3: it plays as 3\n"
        "main(): line 9: attenuation 20 is outside 0 to 15: it plays as 4\n"
        "main(): line 11: attenuation -1 is outside 0 to 15: it plays as 0, the loudest\n";
    temp_dir dir;
    file_write(dir / "s.ass", script);
    std::filesystem::copy(EXAMPLES "/game", dir / "game");
    tool_result pack = tool_run(SNDPACK, {"-i", "s.ass", "-o", "packed.aso"}, dir.path().string());
    // An ASSERT, because packed.aso is the reference for both comparisons below.
    ASSERT_EQ(pack.status, 0);
    EXPECT_EQ(pack.out, "");  // sndpack says nothing of them
    ASSERT_EQ(tool_run(SNDRENDER, {"-i", "packed.aso", "-o", "packed.vgm"}, dir.path().string()).status, 0);

    tool_result render = tool_run(SNDRENDER, {"-i", "s.ass", "-o", "s.vgm"}, dir.path().string());
    EXPECT_EQ(render.status, 0);
    EXPECT_EQ(render.out, notices);
    std::string vgm = file_read(dir / "s.vgm"), packed_vgm = file_read(dir / "packed.vgm");
    // Skips the 0x40 bytes of header and stops at the "Gd3 " tag. The header holds offsets that
    // move with the length of the tag, so whole files would differ even when the commands agree.
    EXPECT_EQ(vgm.substr(0x40, vgm.find("Gd3 ") - 0x40),
              packed_vgm.substr(0x40, packed_vgm.find("Gd3 ") - 0x40));  // the commands; the titles differ

    // The same notices must come when the script is put into a game. Extracting sound 7 again
    // shows that the stored bytes equal sndpack's.
    tool_result put = tool_run(SNDGAME, {"-g", "game", "-p", "7", "-i", "s.ass"}, dir.path().string());
    EXPECT_EQ(put.status, 0);
    EXPECT_EQ(put.out, notices);
    ASSERT_EQ(tool_run(SNDGAME, {"-g", "game", "-x", "7", "-o", "back.aso"}, dir.path().string()).status, 0);
    EXPECT_EQ(file_read(dir / "back.aso"), file_read(dir / "packed.aso"));

    // Ten notices at most, then a count of the rest.
    std::string many = "tone\n";
    for (int i = 0; i < 13; i++)
        many += "a, 2000, 0, 1\n";
    file_write(dir / "many.ass", many);
    tool_result capped = tool_run(SNDRENDER, {"-i", "many.ass", "-o", "many.vgm"}, dir.path().string());
    EXPECT_EQ(capped.status, 0);
    std::string expected;
    for (int line = 2; line < 12; line++)
        expected += "main(): line " + std::to_string(line) +
                    ": count 2000 is outside 0 to 1023: it plays as count 976, 114.6 Hz\n";
    EXPECT_EQ(capped.out, expected + "main(): 3 more values do not fit\n");
}

TEST(Mistakes, SndpackAndSndunpackKeepTheirOwnWays)
{
    // Their callers' scripts rely on it: the parser's word, and the run goes on.
    temp_dir dir;
    file_write(dir / "in.ass", "tone\na, 254, 0, 30\n");
    // The same words that sndrender prints for this misspelling, but with status 0 instead of 255.
    tool_result r = tool_run(SNDPACK, {"-i", "in.ass", "-o", "out.aso", "-verbsoe"}, dir.path().string());
    EXPECT_EQ(r.out, "param_parse(): invalid option \"-verbsoe\".\n");
    EXPECT_EQ(r.status, 0);
    // Unlike the newer tools, the message gives neither the file's name nor the reason.
    EXPECT_EQ(tool_run(SNDPACK, {"-i", "missing.ass", "-o", "x.aso"}, dir.path().string()).out,
              "main(): unable to open input\n");
    EXPECT_EQ(tool_run(SNDUNPACK, {"-i", "missing.aso", "-o", "x.ass"}, dir.path().string()).out,
              "main(): unable to open input\n");
}

}  // namespace
