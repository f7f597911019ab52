// sndrender's MIDI file, piano roll and page, each checked by another
// program: the MIDI file by python3-mido, the SVG file by Python's XML
// parser, the page in headless chromium.  These tests need python3-mido
// and chromium (Debian's packages; .ci/run installs them).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/files.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;

// Runs sndrender on small scripts and object files, each test in temporary directories of its own,
// and compares what it wrote with expected text or bytes. For MIDI and SVG files, render_read
// takes a script through the tool and a Python reader and hands back the reader's report;
// midi_dump, lines_with and roll_fit narrow that report for the tests. The page test instead opens
// probe pages in the browser, put beside the rendered page. The tests share only constant paths,
// so their order doesn't matter. FIXTURES, TEST_TOOLS, EXAMPLES and the programs' names are macros
// that must be defined when this is compiled.
const fs::path fixtures = FIXTURES;
const std::string tools = TEST_TOOLS;

// The output of the render of script with options, as the program at
// reader (a Python script under tests/tools) reads it.
std::string render_read(const std::string& script, const std::string& output, const std::string& reader,
                        std::vector<std::string> options = {})
{
    temp_dir dir;
    // The base name matters: the expected MIDI dumps carry name=in as the name of track 0, so
    // another file name here would change them.
    file_write(dir / "in.ass", script);
    std::vector<std::string> args = {"-i", "in.ass", "-o", output};
    args.insert(args.end(), options.begin(), options.end());
    tool_result r = tool_run(SNDRENDER, args, dir.path().string());
    // EXPECT, as a fatal ASSERT returns without a value and won't compile in a function that
    // returns a string. After a failed render the reader therefore still runs, and its own error
    // is reported too.
    EXPECT_EQ(r.status, 0) << r.out;
    tool_result read = tool_run(PYTHON, {tools + "/" + reader, output}, dir.path().string());
    EXPECT_EQ(read.status, 0) << read.err;
    return read.out;
}

// The ending of out.mid is what makes the tool write MIDI. The track name in the dump still comes
// from the input, in.ass, not from this output name.
std::string midi_dump(const std::string& script, std::vector<std::string> options = {})
{
    return render_read(script, "out.mid", "mido_dump.py", options);
}

// The dump's lines that start with one of the words, in order.
std::string lines_with(const std::string& dump, const std::vector<std::string>& words)
{
    std::string kept;
    std::size_t at = 0;
    while (at < dump.size()) {
        // Each line, the last one included, has to end in a newline, because the scan resumes one
        // past the newline found here.
        std::size_t end = dump.find('\n', at);
        std::string line = dump.substr(at, end - at);
        // A word counts wherever it stands in the line: "track" keeps the "track 1" headings, the
        // track_name lines and the end_of_track lines alike. The break keeps a line once even if
        // several words match it.
        for (const auto& word : words)
            if (line.find(word) != std::string::npos) {
                kept += line + "\n";
                break;
            }
        at = end + 1;
    }
    return kept;
}

TEST(SndrenderMidi, TheWorkedSoundAsAnotherReaderReadsIt)
{
    // One tick is 16 MIDI ticks: at 500,000 microseconds a quarter note and 480 divisions, a
    // second has 960, against 60 ticks of the script. So 30 ticks end at 480, and the noise note
    // of 60 at 960.
    const std::string script = "tone\nf, 440, 5, 30\n494, 5, 30\nnoise\nw, 3, 0, 60\n";
    // Controllers 101 and 100 select the pitch bend range, 6 and 38 set it to 2 semitones and 0
    // cents, and 127 in both deselects it again. A semitone is then 4096 bend steps. Order counts
    // at 480: the old note ends, the bend moves, and only then does key 71 start, so neither note
    // sounds with the other's bend.
    EXPECT_EQ(midi_dump(script),
              "type 1 division 480 length 1.000\n"
              "track 0\n"
              "0 type=set_tempo tempo=500000\n"
              "0 type=time_signature clocks_per_click=24 denominator=4 notated_32nd_notes_per_beat=8 numerator=4\n"
              "0 type=track_name name=in\n"
              "960 type=end_of_track\n"
              "track 1\n"
              "0 type=track_name name=tone 1\n"
              "0 type=program_change channel=0 program=80\n"
              "0 type=control_change channel=0 control=7 value=127\n"
              "0 type=control_change channel=0 control=101 value=0\n"
              "0 type=control_change channel=0 control=100 value=0\n"
              "0 type=control_change channel=0 control=6 value=2\n"
              "0 type=control_change channel=0 control=38 value=0\n"
              "0 type=control_change channel=0 control=101 value=127\n"
              "0 type=control_change channel=0 control=100 value=127\n"
              "0 type=pitchwheel channel=0 pitch=63\n"
              "0 type=note_on channel=0 note=69 velocity=40\n"
              "480 type=note_off channel=0 note=69 velocity=64\n"
              "480 type=pitchwheel channel=0 pitch=154\n"
              "480 type=note_on channel=0 note=71 velocity=40\n"
              "960 type=note_off channel=0 note=71 velocity=64\n"
              "960 type=end_of_track\n"
              "track 2\n"
              "0 type=track_name name=noise\n"
              "0 type=note_on channel=9 note=39 velocity=127\n"
              "960 type=note_off channel=9 note=39 velocity=64\n"
              "960 type=end_of_track\n");
}

// The first part checks one note at a time, the second the gaps between notes. There, 30 ticks of
// rest put the first note at 480, its 6 ticks end it at 576, the note of length 0 leaves no event,
// 4 ticks of rest lead to 640, and 60 ticks end at 1600.
TEST(SndrenderMidi, KeysBendsVelocitiesAndRests)
{
    struct tone_case {
        int count, attenuation;
        std::string bend_and_key;  // mido's pitch is the bend less 8192
    };
    // Velocity falls by 2 dB a step of attenuation, as 127 * 10^(-attenuation / 10): 7 gives 25
    // and 14 gives 5. The bend is the distance from the key at 4096 a semitone: 440.39 Hz is about
    // 0.0154 of a semitone above A4, hence 63. Count 8 lies 1.88 semitones above key 127, just
    // within the range of 2; count 1 lies far beyond, so its bend stops at 8191.
    const std::vector<tone_case> cases = {
        {254, 0, "pitch=63 note=69 velocity=127"},   // A4, 440.39 Hz
        {1023, 7, "pitch=-423 note=45 velocity=25"},
        {0, 14, "pitch=-493 note=45 velocity=5"},    // sounds as 1024
        {8, 0, "pitch=7699 note=127 velocity=127"},  // 13,982 Hz: key 127 bent up
        {1, 0, "pitch=8191 note=127 velocity=127"},  // past the bend's reach: held
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        std::string script = "tone\na, " + std::to_string(c.count) + ", " + std::to_string(c.attenuation) + ", 10\n";
        std::string dump = midi_dump(script);
        // Comparing the whole filtered text, not searching in it, also proves that the dump has
        // exactly one bend and one note_on, both at time 0.
        std::string bend = lines_with(dump, {"pitchwheel"});
        std::string on = lines_with(dump, {"note_on"});
        // Splits the expectation at its first space, so the pitch must come first in bend_and_key:
        // "pitch=63 note=69 velocity=127" gives "pitch=63" here and "note=69 velocity=127" for the
        // note_on.
        std::string pitch = c.bend_and_key.substr(0, c.bend_and_key.find(' '));
        EXPECT_EQ(bend, "0 type=pitchwheel channel=0 " + pitch + "\n");
        EXPECT_EQ(on, "0 type=note_on channel=0 " + c.bend_and_key.substr(pitch.size() + 1) + "\n");
    }

    // Rests (attenuation 15) and notes of no length leave gaps.
    EXPECT_EQ(lines_with(midi_dump("tone\na, 254, 15, 30\n254, 2, 6\n254, 2, 0\n254, 15, 4\n254, 2, 60\n"),
                         {"note_"}),
              "480 type=note_on channel=0 note=69 velocity=80\n"
              "576 type=note_off channel=0 note=69 velocity=64\n"
              "640 type=note_on channel=0 note=69 velocity=80\n"
              "1600 type=note_off channel=0 note=69 velocity=64\n");
}

TEST(SndrenderMidi, NoiseBecomesDrumsAndMutedChannelsAreLeftOut)
{
    // Eight noise notes of one tick each, one for every mode and setting, so that each drum key
    // shows once and the starts lie 16 MIDI ticks apart. The tone lasts the same 8 ticks, which is
    // why both tracks end at 128.
    const std::string script = "tone\na, 254, 0, 8\nnoise\nw, 0, 0, 1\n1, 0, 1\n2, 0, 1\n3, 0, 1\n"
                               "p, 0, 0, 1\n1, 0, 1\n2, 0, 1\n3, 14, 1\n";
    std::string dump = midi_dump(script, {"-c", "4"});
    // With channel 4 alone, the noise moves up to track 1: tracks are numbered by what is written,
    // not by channel. The last note, at attenuation 14, shows that drums take their velocity from
    // the attenuation as tones do.
    EXPECT_EQ(lines_with(dump, {"track", "note_on"}),
              "track 0\n"
              "0 type=track_name name=in\n"
              "128 type=end_of_track\n"
              "track 1\n"
              "0 type=track_name name=noise\n"
              "0 type=note_on channel=9 note=42 velocity=127\n"
              "16 type=note_on channel=9 note=38 velocity=127\n"
              "32 type=note_on channel=9 note=36 velocity=127\n"
              "48 type=note_on channel=9 note=39 velocity=127\n"
              "64 type=note_on channel=9 note=41 velocity=127\n"
              "80 type=note_on channel=9 note=43 velocity=127\n"
              "96 type=note_on channel=9 note=45 velocity=127\n"
              "112 type=note_on channel=9 note=47 velocity=5\n"
              "128 type=end_of_track\n");
    // Only the tone channel: one track after the first.
    EXPECT_EQ(lines_with(midi_dump(script, {"-c", "1"}), {"track_name"}),
              "0 type=track_name name=in\n0 type=track_name name=tone 1\n");
}

TEST(SndrenderMidi, NotesAboveMidisRangeAreCounted)
{
    temp_dir dir;
    // Count 8 is the last one whose pitch the bend can still reach, 1.88 semitones above key 127.
    // Count 7 needs about 4.2, so it and count 1 make the 2 notes reported.
    file_write(dir / "high.ass", "tone\na, 1, 0, 10\n7, 0, 10\n8, 0, 10\n");
    tool_result r = tool_run(SNDRENDER, {"-i", "high.ass", "-o", "high.mid"}, dir.path().string());
    // Notes out of range are a notice, not an error: the file is still written and the status
    // stays 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "main(): 2 notes above MIDI's range: key 127 with the pitch bend held at its highest\n");
}

TEST(SndrenderMidi, TheScaleLastsAsLongAsTheSound)
{
    temp_dir dir;
    ASSERT_EQ(tool_run(SNDRENDER, {"-i", EXAMPLES "/scale.ass", "-o", "scale.mid"}, dir.path().string()).status, 0);
    tool_result read = tool_run(PYTHON, {tools + "/mido_dump.py", "scale.mid"}, dir.path().string());
    // Only the first line is compared, as it holds the length; the notes of the scale may change
    // without failing this test as long as they last 4.750 s.
    EXPECT_EQ(read.out.substr(0, read.out.find('\n')), "type 1 division 480 length 4.750");
}

TEST(SndrenderMidi, RestsAtTheEndArePlayedOut)
{
    struct rest_case {
        std::string label, script;
        std::vector<std::string> options;
        std::string length;  // seconds: the longest channel's ticks / 60
    };
    // The first case adds up as 39 + 150 + 48 = 237 ticks, and 237 / 60 = 3.950 s. In the third,
    // -c 1 picks a channel of 30 ticks, yet the length stays the 120 ticks of the channel left
    // out: the choice of channels must not shorten the file.
    const std::vector<rest_case> cases = {
        {"a tone of 0.65 s, then 3.3 s of rests", "tone\na, 254, 2, 39\n254, 15, 150\n300, 15, 48\n", {}, "3.950"},
        {"the noise lasts longest, in rests", "tone\na, 254, 2, 30\nnoise\nw, 1, 0, 10\n1, 15, 80\n", {}, "1.500"},
        {"a shorter channel chosen", "tone\na, 254, 2, 30\ntone\na, 300, 15, 120\n", {"-c", "1"}, "2.000"},
        {"nothing heard at all", "tone\na, 254, 15, 120\nnoise\nw, 2, 15, 6\n", {}, "2.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string dump = midi_dump(c.script, c.options);
        EXPECT_EQ(dump.substr(0, dump.find('\n')), "type 1 division 480 length " + c.length);
    }
}

TEST(SndrenderSvg, OneRectanglePerAudibleNoteAndWellFormedWhateverTheName)
{
    temp_dir dir;
    // Holds the characters XML reserves and the byte FF, which is not valid UTF-8. The title must
    // escape the former and show the latter as U+FFFD (EF BF BD), or an XML parser would reject
    // the picture.
    const std::string name = "a & b <c> \"d\" 'e' \xFF";
    fs::copy_file(fixtures / "sndunpack/good/worked.aso", dir / (name + ".aso"));
    ASSERT_EQ(tool_run(SNDRENDER, {"-i", name + ".aso", "-o", "roll.svg"}, dir.path().string()).status, 0);
    tool_result read = tool_run(PYTHON, {tools + "/svg_rects.py", "roll.svg"}, dir.path().string());
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "width 485\nnoise 1\ntone1 2\ntexts outside: none\n");
    EXPECT_NE(file_read(dir / "roll.svg").find("a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos; \xEF\xBF\xBD"),
              std::string::npos);

    // Rests draw nothing; -c leaves channels out.
    EXPECT_EQ(render_read("tone\na, 254, 15, 30\n100, 3, 30\ntone\na, 300, 0, 10\nnoise\nw, 1, 0, 5\n", "r.svg",
                          "svg_rects.py", {"-c", "24"}),
              "width 229\nnoise 1\ntone2 1\ntexts outside: none\n");
}

// The last line of svg_rects.py's report of the roll of script, read
// from a file named name.ass; width set to the picture's.
std::string roll_fit(const std::string& name, const std::string& script, const std::vector<std::string>& options,
                     int& width)
{
    temp_dir dir;
    file_write(dir / (name + ".ass"), script);
    std::vector<std::string> args = {"-i", name + ".ass", "-o", "roll.svg"};
    args.insert(args.end(), options.begin(), options.end());
    EXPECT_EQ(tool_run(SNDRENDER, args, dir.path().string()).status, 0);
    tool_result read = tool_run(PYTHON, {tools + "/svg_rects.py", "roll.svg"}, dir.path().string());
    EXPECT_EQ(read.status, 0) << read.err;
    // Skips the six characters of "width ", and stoi stops at the line's end. A report shorter
    // than that makes substr throw, which ends the test as a failure.
    width = std::stoi(read.out.substr(6));
    // The final newline is dropped first; otherwise rfind would find that one and the last line
    // would come out empty.
    std::string report = read.out.substr(0, read.out.size() - 1);
    return report.substr(report.rfind('\n') + 1);
}

TEST(SndrenderSvg, AShortSoundsPictureHoldsItsTitleAndLegend)
{
    // One note and eleven rests give many notes in a very short time. The case below adds a silent
    // tone, a short tone and silent noise, so the picture has little room but several channels to
    // name.
    std::string rests = "tone\na, 254, 0, 2\n";
    for (int i = 0; i < 11; i++)
        rests += "254, 15, 1\n";
    struct short_case {
        std::string name, script;
        std::vector<std::string> options;
    };
    const std::vector<short_case> cases = {
        {"click", "tone\na, 254, 0, 1\n", {}},
        {"a door creaking open, then slamming shut", "noise\nw, 1, 0, 5\n", {}},
        {"\xE3\x83\x89\xE3\x82\xA2 \xD0\x96\xD1\x83\xD0\xBA WWMM", "tone\na, 254, 0, 12\n", {}},  // CJK, Cyrillic
        {"rests", rests + "tone\na, 300, 15, 4\ntone\na, 400, 2, 1\nnoise\np, 1, 15, 3\n", {}},
        {"noise only", "tone\na, 254, 0, 6\nnoise\nw, 1, 0, 6\n", {"-c", "4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int width = 0;
        EXPECT_EQ(roll_fit(c.name, c.script, c.options, width), "texts outside: none");
        // 48 and 16 are the picture's margins and 24 the pixels for 0.2 s, so 120 a second. The
        // width must exceed their sum because the title and legend, not the notes, decide it here.
        EXPECT_GT(width, 48 + 16 + 24) << "wider than its roll of at most 0.2 s";
    }
}

TEST(SndrenderSvg, TheShippedRollOfTheChordsIsTheToolsOwn)
{
    temp_dir dir;
    ASSERT_EQ(tool_run(SNDRENDER, {"-i", EXAMPLES "/chords.ass", "-o", "chords.svg"}, dir.path().string()).status, 0);
    // A comparison byte for byte: after any change to how rolls are drawn, or to chords.ass, the
    // shipped chords.svg has to be rendered again.
    EXPECT_EQ(file_read(dir / "chords.svg"), file_read(EXAMPLES "/chords.svg"));
}

TEST(SndrenderSvg, ALongSoundStaysWithin8000Pixels)
{
    // 40 notes of 65,534 ticks: over 12 hours.
    std::string script = "tone\n";
    // At 120 pixels a second this sound would be over 5 million pixels wide, so the scale has to
    // shrink. All 40 rectangles must survive that; each note has its own count, so neighbours
    // differ in pitch.
    for (int i = 0; i < 40; i++)
        script += "a, " + std::to_string(100 + i * 20) + ", 0, 65534\n";
    std::string read = render_read(script, "long.svg", "svg_rects.py");
    EXPECT_EQ(read, "width 8000\ntone1 40\ntexts outside: none\n");
}

std::string base64_decoded(const std::string& text)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // held counts the bits not yet written out, which sit at the low end of bits; older ones drift
    // off the top, and the mask ignores them. For "TWFu": T and W give 19 << 6 | 22 = 1238 with 12
    // held, and 1238 >> 4 = 77 is 'M', 4 bits staying for the next byte. The result is "Man".
    unsigned bits = 0, held = 0;
    for (char c : text) {
        std::size_t v = alphabet.find(c);
        if (v == std::string::npos)
            break;  // the padding
        bits = bits << 6 | static_cast<unsigned>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>(bits >> held & 0xFF);
        }
    }
    return out;
}

TEST(SndrenderPage, PlaysAndShowsTheRollInABrowser)
{
    temp_dir dir;
    fs::copy_file(fixtures / "sndunpack/good/worked.aso", dir / "worked.aso");
    ASSERT_EQ(tool_run(SNDRENDER, {"-i", "worked.aso", "-o", "page.html"}, dir.path().string()).status, 0);
    // The page's sound is the Ogg Opus file -o x.opus writes, at 48 kHz.
    ASSERT_EQ(tool_run(SNDRENDER, {"-i", "worked.aso", "-o", "worked.opus"}, dir.path().string()).status, 0);
    std::string page = file_read(dir / "page.html");
    const std::string source = "src=\"data:audio/ogg;codecs=opus;base64,";
    std::size_t from = page.find(source) + source.size();
    // A failed find returns npos, and adding the length wraps around, so the failure value is npos
    // plus that same length. ASSERT, as everything below needs a valid start.
    ASSERT_NE(from, std::string::npos + source.size());
    EXPECT_EQ(base64_decoded(page.substr(from, page.find('"', from) - from)), file_read(dir / "worked.opus"));
    fs::copy_file(tools + "/page_probe.html", dir / "probe.html");
    std::string result = probe_result(CHROMIUM, dir.path().string(), "probe.html", 10000);
    ASSERT_EQ(result.substr(0, 9), "duration ") << result;
    // Ogg Opus keeps the encoder's lookahead of 6.5 ms in its length
    EXPECT_NEAR(std::stod(result.substr(9)), 1.0, 0.01) << result;
    // The cursor's place follows from the roll's scale: half a second is 60 pixels past the left
    // margin of 48, hence 108.0.
    EXPECT_EQ(result.substr(result.find('\n') + 1), "noise 1\ntone1 2\nseek 0.500\ncursor 108.0\n");

    // The line runs over the lanes, crossing only the noise note's setting
    // written on it; the title and the legend (wider than this one second's
    // roll) fit the picture.
    fs::copy_file(tools + "/lanes_probe.html", dir / "lanes.html");
    EXPECT_EQ(probe_result(CHROMIUM, dir.path().string(), "lanes.html", 2000), "crossed: 3 | outside: none\n");
}

TEST(SndrenderOutputs, EndingsInAnyCaseAndTheErrorForOthers)
{
    temp_dir dir;
    fs::copy_file(fixtures / "sndunpack/good/worked.aso", dir / "in.aso");
    // Upper and mixed case are tried beside lower case. The value is how the file must begin: four
    // bytes, or two for MP3. OggS names only the container, so it can't tell the .ogg file from
    // the .opus one.
    const std::vector<std::pair<std::string, std::string>> made = {
        {"a.vgm", "Vgm "}, {"b.WAV", "RIFF"}, {"c.mid", "MThd"}, {"d.Mid", "MThd"},
        {"e.svg", "<?xm"}, {"f.SVG", "<?xm"}, {"g.html", "<!DO"}, {"h.HTML", "<!DO"},
        {"i.flac", "fLaC"}, {"j.OGG", "OggS"}, {"k.opus", "OggS"}, {"l.Mp3", "\xFF\xFB"},  // an MPEG 1 layer III frame
    };
    for (const auto& [output, magic] : made) {
        SCOPED_TRACE(output);
        tool_result r = tool_run(SNDRENDER, {"-i", "in.aso", "-o", output}, dir.path().string());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(file_read(dir / output).substr(0, magic.size()), magic);
    }
    // Near misses: longer or shorter forms of endings that are accepted, and x.html.txt, where
    // only the last ending may count.
    for (const char* output : {"x.midi", "x.htm", "x.svgz", "x.html.txt", "x.oga", "x.fla"}) {
        SCOPED_TRACE(output);
        tool_result r = tool_run(SNDRENDER, {"-i", "in.aso", "-o", output}, dir.path().string());
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "param_check(): output must end in .vgm, .wav, .flac, .ogg, .opus, .mp3, .mid, .svg or .html\n");
        EXPECT_FALSE(fs::exists(dir / output));
    }
}

}  // namespace
