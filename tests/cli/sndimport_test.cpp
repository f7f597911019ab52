// sndimport run as a subprocess: files written by another program (the
// python3-mido writer, which these tests need) imported without a fault,
// the object exactly what sndpack makes of the script, a sound taken to
// MIDI by sndrender and brought back byte for byte, files arranged with
// -A checked tick by tick against the notes written, and every refusal
// leaving no output behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/drum_format.h"
#include "tests/support/files.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;

// Runs in the temporary directory, so the bare file names in args resolve there and each test can
// look up its output through dir.
tool_result sndimport(const temp_dir& dir, const std::vector<std::string>& args)
{
    return tool_run(SNDIMPORT, args, dir.path().string());
}

// The MIDI files tests/tools/mido_write.py writes, in dir.
void mido_files(const temp_dir& dir)
{
    // ASSERT_EQ returns from the function it stands in, which is why this helper has to return
    // void; the tool's error text goes into the failure message.
    tool_result r = tool_run(PYTHON, {TEST_TOOLS "/mido_write.py", "."}, dir.path().string());
    ASSERT_EQ(r.status, 0) << r.err;
}

// Where there is no newline, find gives npos, and npos + 1 wraps to 0, so the whole text comes
// back rather than an exception.
std::string after_first_line(const std::string& text) { return text.substr(text.find('\n') + 1); }

// Takes one tune through three routes that must meet: the format 0 file against the format 1 file
// as scripts, then the object written directly against the one sndpack builds from the imported
// script.
TEST(Sndimport, FilesOfAnotherWriterImportAsTheScriptAndObjectSndpackAgreesWith)
{
    temp_dir dir;
    mido_files(dir);
    tool_result one = sndimport(dir, {"-i", "tune.mid", "-o", "tune.ass"});
    EXPECT_EQ(one.status, 0);
    // Without -v the tool prints only what it had to change, so empty output means that no note
    // was dropped or cut.
    EXPECT_EQ(one.out, "");
    tool_result zero = sndimport(dir, {"-i", "format0.mid", "-o", "zero.ass"});
    EXPECT_EQ(zero.status, 0);
    EXPECT_EQ(zero.out, "");
    // The first line names the input file, tune.mid or format0.mid, and so must differ; everything
    // after it has to be the same.
    EXPECT_EQ(after_first_line(file_read(dir / "tune.ass")), after_first_line(file_read(dir / "zero.ass")));

    std::string script = file_read(dir / "tune.ass");
    // Only the comment block before "# type" is compared here. 600000 us a quarter is 60,000,000 /
    // 600,000 = 100 a minute.
    EXPECT_EQ(script.substr(0, script.find("# type")),
              "# imported from \"tune.mid\"\n"
              "# tempo 600000 us a quarter (100.00 a minute) at tick 0\n"
              "# tempo 500000 us a quarter (120.00 a minute) at tick 768\n"
              "# mapping tone 1 <- MIDI 1; tone 2 <- MIDI 2; tone 3 <- MIDI 3; noise <- MIDI 10\n\n");

    // The ending of the output name selects the form: .aso gives the object, .ass the script.
    EXPECT_EQ(sndimport(dir, {"-i", "tune.mid", "-o", "tune.aso"}).status, 0);
    EXPECT_EQ(tool_run(SNDPACK, {"-i", "tune.ass", "-o", "packed.aso"}, dir.path().string()).status, 0);
    EXPECT_EQ(file_read(dir / "tune.aso"), file_read(dir / "packed.aso"));
    EXPECT_EQ(file_read(dir / "tune.mid"), file_read(EXAMPLES "/tune.mid"));  // the shipped example
}

TEST(Sndimport, TheExamplesComeBackFromMidiByteForByte)
{
    // The path is script to MIDI to object on one side and script to object on the other.
    // Comparing objects rather than scripts keeps comments and layout of the text out of it.
    for (const char* example : {"scale", "siren"}) {
        SCOPED_TRACE(example);
        // A new directory for each example, so that a back.aso left from the one before cannot
        // satisfy the comparison.
        temp_dir dir;
        std::string script = std::string(EXAMPLES "/") + example + ".ass";
        ASSERT_EQ(tool_run(SNDRENDER, {"-i", script, "-o", "x.mid"}, dir.path().string()).status, 0);
        ASSERT_EQ(tool_run(SNDPACK, {"-i", script, "-o", "packed.aso"}, dir.path().string()).status, 0);
        tool_result r = sndimport(dir, {"-i", "x.mid", "-o", "back.aso"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(file_read(dir / "back.aso"), file_read(dir / "packed.aso"));
    }
}

// Puts three MIDI channels on one tone channel and turns the noise off, which forces both kinds of
// loss: overlapping notes are cut, and the note on MIDI channel 10 has nowhere to go.
TEST(Sndimport, VerboseNamesTheFileTheMappingAndEveryChange)
{
    temp_dir dir;
    mido_files(dir);
    // "1,2,3//" is three lists of which the last two are empty, so tone 1 takes MIDI channels 1 to
    // 3 and tones 2 and 3 get none.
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

// What a channel of an object plays at one tick: the frequency count
// (noise: the setting), the noise's kind and the attenuation.
struct tick_sound {
    int value = -1;  // -1 where silent
    bool white = false;
    // 15 is the attenuation that means silence, so a default tick_sound is a silent one.
    int attenuation = 15;
};

// Each channel of the object tick by tick, read from its bytes: four
// 16-bit offsets, then 5-byte notes (duration, count bits 4-9, latch
// with count bits 0-3 or the noise setting, attenuation latch) closed by
// FF FF.
std::vector<std::vector<tick_sound>> object_ticks(const std::string& object)
{
    // Going through unsigned char keeps bytes of 0x80 and up from turning negative when they are
    // shifted and joined. at() throws on an offset past the end, so a malformed object fails the
    // test instead of being read out of bounds.
    auto byte = [&object](std::size_t at) { return static_cast<unsigned char>(object.at(at)); };
    std::vector<std::vector<tick_sound>> channels(4);
    // The offsets and durations are stored low byte first. The inner loop has no end condition of
    // its own: it leaves at the FF FF that closes the channel.
    for (std::size_t k = 0; k < 4; k++)
        for (std::size_t at = byte(2 * k) | byte(2 * k + 1) << 8;; at += 5) {
            unsigned duration = byte(at) | byte(at + 1) << 8;
            if (duration == 0xFFFF)
                break;
            tick_sound t;
            t.attenuation = byte(at + 4) & 0x0F;
            // A silent note keeps value -1 whatever count bits it carries, so silence compares
            // equal everywhere in these tests.
            if (t.attenuation < 15) {
                // A tone's count is 10 bits: six from the third byte, four from the fourth. For
                // 254 (0xFE) the third byte holds 0x0F and the fourth ends in 0xE: 0x0F << 4 |
                // 0x0E = 254. On the noise channel the low two bits of the fourth byte are the
                // rate and the next bit picks white noise.
                t.value = k == 3 ? byte(at + 3) & 0x03 : (byte(at + 2) & 0x3F) << 4 | (byte(at + 3) & 0x0F);
                t.white = k == 3 && (byte(at + 3) & 0x04) != 0;
            }
            // One entry for each tick the note lasts, so an index into the channel is the tick
            // itself and the checks need no durations.
            channels[k].insert(channels[k].end(), duration, t);
        }
    return channels;
}

// A note of a .notes file that mido_write.py writes beside its MIDI file.
struct written_note {
    // The end is exclusive: a note sounds at tick t when start <= t < end, and one with start
    // equal to end covers no tick.
    int channel, start, end, key, velocity;  // MIDI channel 1-16, sound ticks
};

std::vector<written_note> notes_read(const std::string& path)
{
    std::vector<written_note> notes;
    std::ifstream in(path);
    // Five numbers make a note; reading stops at the first one that cannot be extracted, normally
    // at the end of the file.
    for (written_note n; in >> n.channel >> n.start >> n.end >> n.key >> n.velocity;)
        notes.push_back(n);
    return notes;
}

int count_of(int key) { return static_cast<int>(std::lround(111860.0 / (440.0 * std::exp2((key - 69) / 12.0)))); }

// Checks the tone channels tick by tick against the notes (none of them
// at the same pitch at once): tone 1 plays the highest note sounding,
// tone 3 the lowest where two or more sound, tone 2 the one between them,
// or steps of step ticks upward through those between, a note that starts
// among them first.  Returns how many notes never sound.
int arranged_check(const std::vector<written_note>& notes, const std::vector<std::vector<tick_sound>>& channels,
                   int step)
{
    int end = 0;
    for (const auto& n : notes)
        end = std::max(end, n.end);
    // Set for a note once any tone channel plays its count while the note sounds; whatever is
    // still unset at the end is the result.
    std::vector<bool> heard(notes.size());
    std::vector<int> inner_before;
    // before is what tone 2 played at the previous tick, and run is how many ticks in a row it has
    // played that with the notes between unchanged.
    int before = -1, run = 0;
    bool run_whole = false;  // the note on tone 2 came in a step after those between were last changed
    for (int t = 0; t < end; t++) {
        SCOPED_TRACE("tick " + std::to_string(t));
        std::vector<std::size_t> on;  // by key
        // Rebuilt from scratch at each tick. MIDI channel 10 is left out because it holds the
        // drums, which go to the noise channel.
        for (std::size_t i = 0; i < notes.size(); i++)
            if (notes[i].channel != 10 && notes[i].start <= t && t < notes[i].end)
                on.push_back(i);
        std::sort(on.begin(), on.end(), [&](std::size_t a, std::size_t b) { return notes[a].key < notes[b].key; });
        // A channel may end before the piece does; past its last tick it counts as silent.
        auto at = [&](std::size_t k) {
            return t < static_cast<int>(channels[k].size()) ? channels[k][static_cast<std::size_t>(t)].value : -1;
        };
        // on is sorted upward by key, so back() is the top line and front() the bass. A lone note
        // belongs to tone 1, and tone 3 must then be silent.
        EXPECT_EQ(at(0), on.empty() ? -1 : count_of(notes[on.back()].key));
        EXPECT_EQ(at(2), on.size() < 2 ? -1 : count_of(notes[on.front()].key));
        std::vector<int> inner;  // counts, highest pitch last
        int starting = -1;       // the lowest between that starts now
        // Skips the first and last of on. Writing j + 1 < size, not j < size - 1, matters when on
        // is empty: the unsigned subtraction would wrap round.
        for (std::size_t j = 1; j + 1 < on.size(); j++) {
            inner.push_back(count_of(notes[on[j]].key));
            // The keys come in ascending order, so the first match is the lowest note that starts
            // now, and later ones must not replace it.
            if (notes[on[j]].start == t && starting < 0)
                starting = inner.back();
        }
        int tone2 = at(1);
        // With one note between there is nothing to alternate, so tone 2 holds it for as long as
        // it lasts; with none it is silent. run needs no update here: a later tick with two or
        // more notes between has a different inner, which restarts it at 1.
        if (inner.size() <= 1) {
            EXPECT_EQ(tone2, inner.empty() ? -1 : inner[0]);
        } else {
            auto place = std::find(inner.begin(), inner.end(), tone2);
            EXPECT_NE(place, inner.end()) << tone2 << " is not between the top and the bass";
            // A note starting now takes tone 2 at once, even in the middle of another note's step,
            // so neither the order nor the length of the step it breaks into is checked.
            if (starting >= 0) {
                EXPECT_EQ(tone2, starting);
            } else if (inner == inner_before && tone2 != before) {
                auto last = std::find(inner.begin(), inner.end(), before);
                // After the highest the cycle returns to the lowest: with keys 52, 55 and 60
                // between, 60 is followed by 52. When the notes between have just changed, the
                // order is not checked at all.
                int next_up = last == inner.end() || last + 1 == inner.end() ? inner.front() : *(last + 1);
                EXPECT_EQ(tone2, next_up) << "not the next one up";
                // run still counts the note just left. Its length is exact only if it came in
                // while the notes between stayed the same; one carried over a change had its count
                // restarted, so it is held only to the upper limit below.
                if (run_whole) {
                    EXPECT_EQ(run, step) << "a step of other than " << step << " ticks";
                }
            }
            // With step 2 and a change at tick 0: run is 1, then 2; at tick 2 the next note comes
            // in and run_whole turns true; at tick 4 that note is left with run 2, which the check
            // above compares with step.
            bool same = tone2 == before && inner == inner_before;
            run_whole = same ? run_whole : inner == inner_before;
            run = same ? run + 1 : 1;
            EXPECT_LE(run, step);
        }
        // Compares counts and not channels, so a note is heard whether it was top, bass or between
        // at the time.
        for (std::size_t i : on)
            for (std::size_t k = 0; k < 3; k++)
                heard[i] = heard[i] || at(k) == count_of(notes[i].key);
        inner_before = inner;
        before = tone2;
    }
    int unheard = 0;
    // A note that covers no tick is not counted as unheard. This is why the held-and-passing cases
    // report a dropped note and still expect 0.
    for (std::size_t i = 0; i < notes.size(); i++)
        unheard += notes[i].channel != 10 && notes[i].end > notes[i].start && !heard[i];
    return unheard;
}

TEST(Sndimport, ArrangedTheTopLineOnToneOneTheBassOnToneThreeTheRestBroken)
{
    temp_dir dir;
    mido_files(dir);
    struct arranged {
        std::string name;
        int step;
        std::string out;
        int unheard;
    };
    // The wait for a turn grows with the step: three notes between at 8 ticks each take 24 ticks
    // to go round, so a short one can end before it is played. At steps 1 and 2 the same chord
    // loses nothing.
    const std::vector<arranged> cases = {
        {"melody-chord-bass", 1, "", 0},
        {"melody-chord-bass", 3, "", 0},
        {"chord-of-five", 1, "", 0},
        {"chord-of-five", 2, "", 0},
        {"chord-of-five", 8, "main(): 1 note dropped: ended before its turn in the arpeggio\n", 1},
        {"chord-changes", 1, "", 0},
        {"held-and-passing", 1, "main(): 1 note dropped: shorter than a tick\n", 0},
        {"held-and-passing", 4, "main(): 1 note dropped: shorter than a tick\n", 0},
        {"too-big", 2, "", 0},
        {"random-texture", 1, "", 0},
        {"random-texture", 2, "", 0},
        {"random-texture", 5, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " -s " + std::to_string(c.step));
        tool_result r = sndimport(dir, {"-A", "-s", std::to_string(c.step), "-i", "arrange-" + c.name + ".mid", "-o",
                                        "out.aso"});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, c.out);
        // The expectation comes from the .notes file, not from the MIDI file, so the check does
        // not depend on the importer's own reading of MIDI.
        std::vector<written_note> notes = notes_read(dir / ("arrange-" + c.name + ".notes"));
        EXPECT_EQ(arranged_check(notes, object_ticks(file_read(dir / "out.aso")), c.step), c.unheard);
    }

    // Too large at a step a tick: refused, with the step that fits.
    tool_result big = sndimport(dir, {"-A", "-i", "arrange-too-big.mid", "-o", "big.aso"});
    // With -s 2 the arpeggio has 6,600 notes, so the object is 8 + 5 x 6,602 + 4 x 2 = 33,026
    // bytes, which fits; the too-big case above runs it.
    EXPECT_EQ(big.status, 255);
    // 13,200 ticks of arpeggio, the top and the bass held: 8 + 5 x 13,202 + 4 x 2 bytes
    EXPECT_EQ(big.out, "main(): the arranged sound is 66,026 bytes, past 65,535: -s 2 halves the arpeggio's notes\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "big.aso"));

    // Five notes at once, a step a tick: the three between cycle upward.
    const int between[] = {52, 55, 60};  // E3 G3 C4 under E4, over C3
    ASSERT_EQ(sndimport(dir, {"-A", "-i", "arrange-chord-of-five.mid", "-o", "five.aso"}).status, 0);
    auto five = object_ticks(file_read(dir / "five.aso"));
    // Six ticks are two rounds of the cycle, so the return from the highest note to the lowest is
    // covered too.
    for (int t = 0; t < 6; t++)
        EXPECT_EQ(five[1][static_cast<std::size_t>(t)].value, count_of(between[t % 3])) << t;
    // The held chord ends the piece: its last tick is there, its top on tone 1.
    ASSERT_EQ(sndimport(dir, {"-A", "-i", "arrange-held-and-passing.mid", "-o", "held.aso"}).status, 0);
    auto held = object_ticks(file_read(dir / "held.aso"));
    // Must be an ASSERT: the next line indexes tick 149, the last of the 150.
    ASSERT_EQ(held[0].size(), 150u);
    EXPECT_EQ(held[0][149].value, count_of(67));

    EXPECT_EQ(file_read(dir / "ballad.mid"), file_read(EXAMPLES "/ballad.mid"));  // the shipped example
}

TEST(Sndimport, ArrangedVerboseNamesEachNoteLostAndThePlainImportPointsToIt)
{
    temp_dir dir;
    mido_files(dir);
    tool_result grace = sndimport(dir, {"-A", "-v", "-i", "arrange-held-and-passing.mid", "-o", "h.ass"});
    EXPECT_EQ(grace.status, 0);
    // Cuts the output at the first general line, leaving the lines about single notes. Sound ticks
    // run at 60 a second, so tick 100 is 1.67 s.
    EXPECT_EQ(grace.out.substr(0, grace.out.find("main(): MIDI format")),
              "main(): MIDI channel 4, tick 100 (1.67 s), key 74 (D5): dropped: shorter than a tick\n");
    tool_result late = sndimport(dir, {"-A", "-v", "-s", "8", "-i", "arrange-chord-of-five.mid", "-o", "f.ass"});
    EXPECT_EQ(late.status, 0);
    // The same chord that the arranged test finds one note unheard in at step 8; here the lost
    // note itself is named.
    EXPECT_EQ(late.out.substr(0, late.out.find("main(): MIDI format")),
              "main(): MIDI channel 1, tick 70 (1.17 s), key 60 (C4): dropped: ended before its turn in the "
              "arpeggio\n");
    EXPECT_NE(late.out.find("main(): mapping tone 1 <- the top line, tone 2 <- the inner notes (a step every 8 ticks), "
                            "tone 3 <- the bass, of MIDI 1; noise <- MIDI 10 (drums shaped)\n"),
              std::string::npos)
        << late.out;

    tool_result plain = sndimport(dir, {"-i", "arrange-chord-of-five.mid", "-o", "p.ass"});
    EXPECT_EQ(plain.status, 0);
    // Without -A only three tones can sound at once, so the losses differ from the arranged ones,
    // and the message names the option that avoids them.
    EXPECT_EQ(plain.out, "main(): 4 notes dropped: more than three at once (-A keeps them)\n");
}

TEST(Sndimport, ArrangedDrumsFallAwayTheNewestOnTop)
{
    temp_dir dir;
    mido_files(dir);
    tool_result r = sndimport(dir, {"-A", "-v", "-i", "arrange-drums.mid", "-o", "drums.aso"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("main(): MIDI channel 10, tick 400 (6.67 s), key 42: dropped: another drum struck at the "
                         "same tick\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("main(): 1 note dropped: another drum struck at the same tick\n"), std::string::npos);
    std::vector<tick_sound> noise = object_ticks(file_read(dir / "drums.aso"))[3];
    std::vector<tick_sound> tones = object_ticks(file_read(dir / "drums.aso"))[0];
    // The file has drums only, so tone 1 is nothing but its end mark.
    EXPECT_TRUE(tones.empty());

    // Every row alone, in the row's order: its noise and its fall, tick by tick.
    const int keys[] = {36, 38, 39, 41, 45, 48, 49, 51, 46, 42, 56};
    for (std::size_t row = 0; row < drum::shapes.size(); row++) {
        SCOPED_TRACE("key " + std::to_string(keys[row]));
        // Checks the order of keys against the table first, as everything below compares the sound
        // with shapes[row].
        ASSERT_EQ(drum::row_of_key[keys[row]], row);
        const drum::shape& shape = drum::shapes[row];
        // The audible length in ticks: the number of steps in the fall times the ticks each is
        // held.
        int length = drum::fall_steps(shape) * shape.step_ticks;
        for (int i = 0; i < 32; i++) {
            // The strikes are 32 ticks apart, one to a row, so row r starts at tick 32 * r.
            const tick_sound& t = noise.at(static_cast<std::size_t>(32 * row) + static_cast<std::size_t>(i));
            // After its fall the drum must be silent up to the next strike, not held at its last
            // level.
            if (i >= length) {
                EXPECT_EQ(t.value, -1) << i;
                continue;
            }
            EXPECT_EQ(t.value, shape.rate);
            EXPECT_EQ(t.white, shape.white);
            // Integer division holds each level for step_ticks ticks: with a step of 3, ticks 0 to
            // 2 take entry 0 and tick 3 takes entry 1.
            EXPECT_EQ(t.attenuation, shape.fall[static_cast<std::size_t>(i / shape.step_ticks)]) << i;
        }
    }
    // A closed hi-hat: white noise at rate 0, attenuation 0, 4, 8 over three ticks.
    const int hat[] = {0, 4, 8, 15};
    // 288 is 32 * 9, the strike of key 42 in row 9. The closing 15 checks that the sound stops
    // after three ticks.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(noise[static_cast<std::size_t>(288 + i)].attenuation, hat[i]);
    EXPECT_TRUE(noise[288].white && noise[288].value == 0);
    // A bass drum and a hi-hat at once: the bass drum's row is the earlier;
    // the hi-hat's fall ends under it.
    const int bass_drum[] = {0, 2, 5, 9, 15};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(noise[static_cast<std::size_t>(400 + i)].attenuation, bass_drum[i]);
    // A hi-hat under a crash: the hi-hat's three ticks, then the crash
    // goes on with its fall where it has come to.
    for (int t = 440; t < 461; t++) {
        SCOPED_TRACE("tick " + std::to_string(t));
        // Row 6 is key 49, the crash, 3 ticks a step. Its fall keeps counting from tick 440 under
        // the hi-hat: it is at entry 2 when the hi-hat strikes at 446 and comes back at 449 with
        // entry 3.
        int crash = drum::shapes[6].fall[static_cast<std::size_t>((t - 440) / 3)];
        int expected = t >= 446 && t < 449 ? hat[t - 446] : crash;
        EXPECT_EQ(noise[static_cast<std::size_t>(t)].attenuation, expected);
    }
    // The crash lasts 21 ticks from 440, so the last sounding tick is 460 and no silence is stored
    // after it.
    EXPECT_EQ(noise.size(), 461u);
}

TEST(Sndimport, RefusalsLeaveNoOutput)
{
    // The length is given because the bytes contain zeros, which would otherwise end the string.
    // It is a format 1 header that counts one track, with a division of 0x60 = 96.
    const std::string header("MThd\0\0\0\6\0\1\0\1\0\x60", 14);
    struct refusal {
        std::string label, input;
        std::vector<std::string> options;
        std::string out;
    };
    // The option cases use the bare header, a file refused in its own right for its missing track,
    // so their param_check() messages also show that options are checked before the tracks are
    // read. In the truncated event the header takes bytes 0 to 13 and the chunk's head 14 to 21;
    // the delta, status and key follow at 22 to 24, and the velocity is absent.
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
        // An output from an earlier run: a refusal must neither empty nor replace it.
        file_write(dir / "old.ass", "old output");
        std::vector<std::string> args = {"-i", "in.mid"};
        // A case that brings its own -o, as its first option, must not get a second one.
        if (c.options.empty() || c.options[0] != "-o")
            args.insert(args.end(), {"-o", "old.ass"});
        args.insert(args.end(), c.options.begin(), c.options.end());
        tool_result r = sndimport(dir, args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(file_read(dir / "old.ass"), "old output");
        // The full listing also catches a partial or temporary file left under some other name.
        EXPECT_EQ(dir.listing(), "in.mid\nold.ass\n");
    }
}

TEST(Sndimport, ASoundTooLongForItsHeaderIsRefused)
{
    // 13,200 notes in one channel: channel 2 would start past byte 65535.
    temp_dir dir;
    std::string track;
    // Each note is 8 bytes: delta 0, note on (key 0x45, velocity 0x40), delta 16, note off. The
    // object would need 8 + 5 x 13,200 + 2 = 66,010 bytes before channel 2, more than a 16-bit
    // offset can hold.
    for (int i = 0; i < 13200; i++)
        track += std::string("\x00\x90\x45\x40\x10\x80\x45\x00", 8);
    // The end-of-track event, so that the track is well formed and the size is the only ground for
    // refusal.
    track += std::string("\x00\xFF\x2F\x00", 4);
    // A chunk length is four bytes, high byte first: 13,200 x 8 + 4 = 105,604 is 00 01 9C 84.
    std::string length = {static_cast<char>(track.size() >> 24), static_cast<char>(track.size() >> 16),
                          static_cast<char>(track.size() >> 8), static_cast<char>(track.size())};
    file_write(dir / "long.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\x10MTrk", 18) + length + track);
    tool_result r = sndimport(dir, {"-i", "long.mid", "-o", "long.aso"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "main(): sound too long: channel 2 would start past byte 65535\n");
    EXPECT_EQ(dir.listing(), "long.mid\n");
}

// Pins the help text whole and the order in which arguments are judged; none of the named inputs
// exists, so the first two runs must end before opening one.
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
    // A missing -o counts as a request for help: the message, then the usage, with status 0.
    tool_result none = sndimport(dir, {"-i", "x.mid"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "param_check(): output file not defined\n\n" + usage);
    // -h wins over everything else on the line, including an output ending that would be refused.
    tool_result help = sndimport(dir, {"-h", "-i", "x.mid", "-o", "x.wav"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usage);
    // A stray word is reported but does not stop the run; the status 255 comes with the input that
    // cannot be opened.
    tool_result stray = sndimport(dir, {"-i", "missing.mid", "-o", "x.ass", "extra"});
    EXPECT_EQ(stray.status, 255);
    EXPECT_EQ(stray.out, "what do you want me to do with this: \"extra\"?\n"
                         "main(): unable to open input \"missing.mid\": No such file or directory\n");
    EXPECT_EQ(dir.listing(), "");
}

}  // namespace
