// sndimport -A run as a subprocess on MIDI files written by python3-mido
// (tests/tools/mido_write.py) and on files built here from tables of
// notes: each channel checked tick by tick against the notes written (the
// top line, the bass, each pitch between once and every note its turn),
// the object's notes where a sound goes on, high notes, drums thinned to
// fit and the refusals that name what fits; and, where openttd-openmsx is
// installed, how much of its music -A keeps and at what size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "format/drum_format.h"
#include "tests/support/files.h"
#include "tests/support/tool.h"

namespace {

tool_result sndimport(const temp_dir& dir, const std::vector<std::string>& args)
{
    return tool_run(SNDIMPORT, args, dir.path().string());
}

// The MIDI files tests/tools/mido_write.py writes, in dir.
void mido_files(const temp_dir& dir)
{
    tool_result r = tool_run(PYTHON, {TEST_TOOLS "/mido_write.py", "."}, dir.path().string());
    ASSERT_EQ(r.status, 0) << r.err;
}

// What a channel of an object plays at one tick: the frequency count
// (noise: the setting), the noise's kind and the attenuation.
struct tick_sound {
    int value = -1;  // -1 where silent
    bool white = false;
    int attenuation = 15;
};

// Each channel of the object tick by tick, read from its bytes: four
// 16-bit offsets, then 5-byte notes (duration, count bits 4-9, latch
// with count bits 0-3 or the noise setting, attenuation latch) closed by
// FF FF.
std::vector<std::vector<tick_sound>> object_ticks(const std::string& object)
{
    auto byte = [&object](std::size_t at) { return static_cast<unsigned char>(object.at(at)); };
    std::vector<std::vector<tick_sound>> channels(4);
    for (std::size_t k = 0; k < 4; k++)
        for (std::size_t at = byte(2 * k) | byte(2 * k + 1) << 8;; at += 5) {
            unsigned duration = byte(at) | byte(at + 1) << 8;
            if (duration == 0xFFFF)
                break;
            tick_sound t;
            t.attenuation = byte(at + 4) & 0x0F;
            if (t.attenuation < 15) {
                t.value = k == 3 ? byte(at + 3) & 0x03 : (byte(at + 2) & 0x3F) << 4 | (byte(at + 3) & 0x0F);
                t.white = k == 3 && (byte(at + 3) & 0x04) != 0;
            }
            channels[k].insert(channels[k].end(), duration, t);
        }
    return channels;
}

// A note of a .notes file that mido_write.py writes beside its MIDI file.
struct written_note {
    int channel, start, end, key, velocity;  // MIDI channel 1-16, sound ticks
};

std::vector<written_note> notes_read(const std::string& path)
{
    std::vector<written_note> notes;
    std::ifstream in(path);
    for (written_note n; in >> n.channel >> n.start >> n.end >> n.key >> n.velocity;)
        notes.push_back(n);
    return notes;
}

// The count -A sounds each MIDI key at: round(111860 / hertz) of its
// equal-tempered pitch (C4 = 428, A4 = 254), raised by octaves below the
// lowest tone (keys 0-44, into counts 1017 to 539), lowered by octaves
// while more than 30 cents off (keys 111, 120, 121, 123, 124 and 126).
constexpr int arranged_counts[128] = {
     855,  807,  762,  719,  679,  641,  605,  571,  539, 1017,  960,  906,  // keys 0-11
     855,  807,  762,  719,  679,  641,  605,  571,  539, 1017,  960,  906,  // keys 12-23
     855,  807,  762,  719,  679,  641,  605,  571,  539, 1017,  960,  906,  // keys 24-35
     855,  807,  762,  719,  679,  641,  605,  571,  539, 1017,  960,  906,  // keys 36-47
     855,  807,  762,  719,  679,  641,  605,  571,  539,  508,  480,  453,  // keys 48-59
     428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240,  226,  // keys 60-71
     214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120,  113,  // keys 72-83
     107,  101,   95,   90,   85,   80,   76,   71,   67,   64,   60,   57,  // keys 84-95
      53,   50,   48,   45,   42,   40,   38,   36,   34,   32,   30,   28,  // keys 96-107
      27,   25,   24,   45,   21,   20,   19,   18,   17,   16,   15,   14,  // keys 108-119
      27,   25,   12,   45,   21,   10,   19,    9,  // keys 120-127
};

int count_of(int key) { return arranged_counts[static_cast<std::size_t>(key)]; }

// Checks the tone channels tick by tick against the notes: tone 1 plays
// the highest note sounding; tone 3 the lowest of another count, silent
// where there is none; tone 2 the counts between, each once: none, the
// one alone held, or in turns.  A turn goes to the note between not yet
// heard that ends first (the lower at a tie), at once where one starts;
// once all were heard, to the next count up, wrapping to the lowest.  A
// turn lasts step ticks, or 4 x step once its count was heard.  Returns
// how many notes never sound.
int arranged_check(const std::vector<written_note>& notes, const std::vector<std::vector<tick_sound>>& channels,
                   int step)
{
    int end = 0;
    for (const auto& n : notes)
        end = std::max(end, n.end);
    std::vector<bool> heard(notes.size());
    std::vector<int> inner_before;
    int before = -1, run = 0;
    bool run_whole = false;  // the turn came where the counts between stayed as they were
    bool run_fresh = false;  // its note was not heard before it
    for (int t = 0; t < end; t++) {
        SCOPED_TRACE("tick " + std::to_string(t));
        std::vector<std::size_t> on;  // by key
        for (std::size_t i = 0; i < notes.size(); i++)
            if (notes[i].channel != 10 && notes[i].start <= t && t < notes[i].end)
                on.push_back(i);
        std::stable_sort(on.begin(), on.end(),
                         [&](std::size_t a, std::size_t b) { return notes[a].key < notes[b].key; });
        auto at = [&](std::size_t k) {
            return t < static_cast<int>(channels[k].size()) ? channels[k][static_cast<std::size_t>(t)].value : -1;
        };
        auto count = [&](std::size_t i) { return count_of(notes[i].key); };
        int top = on.empty() ? -1 : count(on.back()), bass = -1;
        for (std::size_t i : on)
            if (count(i) != top) {
                bass = count(i);
                break;
            }
        EXPECT_EQ(at(0), top);
        EXPECT_EQ(at(2), bass);
        std::vector<int> inner;  // the counts between, the highest pitch last
        for (std::size_t i : on)
            if (count(i) != top && count(i) != bass && std::find(inner.begin(), inner.end(), count(i)) == inner.end())
                inner.push_back(count(i));
        std::size_t soonest = notes.size();  // the note between not yet heard that ends first
        bool starting = false;               // one such starts now
        for (std::size_t i : on)
            if (!heard[i] && std::find(inner.begin(), inner.end(), count(i)) != inner.end()) {
                starting |= notes[i].start == t;
                if (soonest == notes.size() || notes[i].end < notes[soonest].end)
                    soonest = i;
            }
        int tone2 = at(1);
        if (inner.size() <= 1) {
            EXPECT_EQ(tone2, inner.empty() ? -1 : inner[0]);
        } else {
            EXPECT_NE(std::find(inner.begin(), inner.end(), tone2), inner.end())
                << tone2 << " is not a count between the top and the bass";
            if (starting) {
                EXPECT_EQ(tone2, count(soonest)) << "not the note not yet heard that ends first";
            } else if (inner == inner_before && tone2 != before) {
                if (soonest < notes.size()) {
                    EXPECT_EQ(tone2, count(soonest)) << "not the note not yet heard that ends first";
                } else {
                    auto last = std::find(inner.begin(), inner.end(), before);
                    int next_up = last == inner.end() || last + 1 == inner.end() ? inner.front() : *(last + 1);
                    EXPECT_EQ(tone2, next_up) << "not the next one up";
                }
                if (run_whole) {
                    EXPECT_EQ(run, run_fresh ? step : 4 * step) << "a turn of other than its ticks";
                }
            }
            bool same = tone2 == before && inner == inner_before && !starting;
            if (!same) {
                run_whole = inner == inner_before && !starting;
                run_fresh = false;
                for (std::size_t i : on)
                    run_fresh |= !heard[i] && count(i) == tone2;
            }
            run = same ? run + 1 : 1;
            EXPECT_LE(run, run_fresh ? step : 4 * step);
        }
        for (std::size_t i : on)
            for (std::size_t k = 0; k < 3; k++)
                heard[i] = heard[i] || at(k) == count(i);
        inner_before = inner;
        before = tone2;
    }
    int unheard = 0;
    for (std::size_t i = 0; i < notes.size(); i++)
        unheard += notes[i].channel != 10 && notes[i].end > notes[i].start && !heard[i];
    return unheard;
}

// A format 0 MIDI file of the notes at 120 beats a minute and 480 ticks a
// quarter (16 MIDI ticks a sound tick), note offs before note ons at a tick.
void midi_write(const std::string& path, const std::vector<written_note>& notes)
{
    struct event {
        long long tick;
        int on;
        std::string bytes;
    };
    std::vector<event> events;
    for (const auto& n : notes) {
        auto status = [&n](int kind) { return static_cast<char>(kind | (n.channel - 1)); };
        events.push_back({16LL * n.start, 1, {status(0x90), static_cast<char>(n.key), static_cast<char>(n.velocity)}});
        events.push_back({16LL * n.end, 0, {status(0x80), static_cast<char>(n.key), 0}});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const event& a, const event& b) { return a.tick != b.tick ? a.tick < b.tick : a.on < b.on; });
    std::string track;
    long long now = 0;
    for (const auto& e : events) {
        unsigned long long delta = static_cast<unsigned long long>(e.tick - now);
        std::string length(1, static_cast<char>(delta & 0x7F));
        while (delta >>= 7)
            length.insert(length.begin(), static_cast<char>(0x80 | (delta & 0x7F)));
        track += length + e.bytes;
        now = e.tick;
    }
    track += std::string("\x00\xFF\x2F\x00", 4);
    std::string size = {static_cast<char>(track.size() >> 24), static_cast<char>(track.size() >> 16),
                        static_cast<char>(track.size() >> 8), static_cast<char>(track.size())};
    file_write(path, std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0MTrk", 18) + size + track);
}

// The notes and rests of each channel of an object: duration, value (the
// count, the noise's setting) and attenuation, as "30 855/0", a rest "30 -".
std::vector<std::vector<std::string>> object_records(const std::string& object)
{
    auto byte = [&object](std::size_t at) { return static_cast<unsigned char>(object.at(at)); };
    std::vector<std::vector<std::string>> channels(4);
    for (std::size_t k = 0; k < 4; k++)
        for (std::size_t at = byte(2 * k) | byte(2 * k + 1) << 8;; at += 5) {
            unsigned duration = byte(at) | byte(at + 1) << 8;
            if (duration == 0xFFFF)
                break;
            int attenuation = byte(at + 4) & 0x0F;
            int value = k == 3 ? byte(at + 3) & 0x07 : (byte(at + 2) & 0x3F) << 4 | (byte(at + 3) & 0x0F);
            channels[k].push_back(std::to_string(duration) +
                                  (attenuation == 15 ? " -" : " " + std::to_string(value) + "/" +
                                                                  std::to_string(attenuation)));
        }
    return channels;
}

// Notes of each key at once on MIDI channel c: (c, start, end, key).
std::vector<written_note> chord(int c, int start, int end, std::initializer_list<int> keys)
{
    std::vector<written_note> notes;
    for (int key : keys)
        notes.push_back({c, start, end, key, 100});
    return notes;
}

std::vector<written_note> joined(std::initializer_list<std::vector<written_note>> parts)
{
    std::vector<written_note> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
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
        std::vector<written_note> notes = notes_read(dir / ("arrange-" + c.name + ".notes"));
        EXPECT_EQ(arranged_check(notes, object_ticks(file_read(dir / "out.aso")), c.step), c.unheard);
    }

    // A chord of four held 13,200 ticks, its two between heard in the first
    // two ticks and then four ticks each: 8 + 5 x (1 + 2 + 3,300 + 1) + 4 x
    // 2 bytes at a step a tick (a tick every turn, it came to 66,026 bytes
    // and was refused).
    tool_result big = sndimport(dir, {"-A", "-i", "arrange-too-big.mid", "-o", "big.aso"});
    EXPECT_EQ(big.status, 0) << big.out;
    EXPECT_EQ(file_read(dir / "big.aso").size(), 16'536u);

    // Five notes at once, a step a tick: the three between in turn upward,
    // then four ticks a turn.
    const int between[] = {52, 55, 60, 52, 52, 52, 52, 55};  // E3 G3 C4 under E4, over C3
    ASSERT_EQ(sndimport(dir, {"-A", "-i", "arrange-chord-of-five.mid", "-o", "five.aso"}).status, 0);
    auto five = object_ticks(file_read(dir / "five.aso"));
    for (int t = 0; t < 8; t++)
        EXPECT_EQ(five[1][static_cast<std::size_t>(t)].value, count_of(between[t])) << t;
    // The held chord ends the piece: its last tick is there, its top on tone 1.
    ASSERT_EQ(sndimport(dir, {"-A", "-i", "arrange-held-and-passing.mid", "-o", "held.aso"}).status, 0);
    auto held = object_ticks(file_read(dir / "held.aso"));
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
    EXPECT_EQ(grace.out.substr(0, grace.out.find("main(): MIDI format")),
              "main(): MIDI channel 4, tick 100 (1.67 s), key 74 (D5): dropped: shorter than a tick\n");
    tool_result late = sndimport(dir, {"-A", "-v", "-s", "8", "-i", "arrange-chord-of-five.mid", "-o", "f.ass"});
    EXPECT_EQ(late.status, 0);
    EXPECT_EQ(late.out.substr(0, late.out.find("main(): MIDI format")),
              "main(): MIDI channel 1, tick 70 (1.17 s), key 60 (C4): dropped: ended before its turn in the "
              "arpeggio\n");
    EXPECT_NE(late.out.find("main(): mapping tone 1 <- the top line, tone 2 <- the inner notes (a step every 8 ticks), "
                            "tone 3 <- the bass, of MIDI 1; noise <- MIDI 10 (drums shaped)\n"),
              std::string::npos)
        << late.out;

    tool_result plain = sndimport(dir, {"-i", "arrange-chord-of-five.mid", "-o", "p.ass"});
    EXPECT_EQ(plain.status, 0);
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
    EXPECT_TRUE(tones.empty());

    // Every row alone, in the row's order: its noise and its fall, tick by tick.
    const int keys[] = {36, 38, 39, 41, 45, 48, 49, 51, 46, 42, 56};
    for (std::size_t row = 0; row < drum::shapes.size(); row++) {
        SCOPED_TRACE("key " + std::to_string(keys[row]));
        ASSERT_EQ(drum::row_of_key[keys[row]], row);
        const drum::shape& shape = drum::shapes[row];
        int length = drum::fall_steps(shape) * shape.step_ticks;
        for (int i = 0; i < 32; i++) {
            const tick_sound& t = noise.at(static_cast<std::size_t>(32 * row) + static_cast<std::size_t>(i));
            if (i >= length) {
                EXPECT_EQ(t.value, -1) << i;
                continue;
            }
            EXPECT_EQ(t.value, shape.rate);
            EXPECT_EQ(t.white, shape.white);
            EXPECT_EQ(t.attenuation, shape.fall[static_cast<std::size_t>(i / shape.step_ticks)]) << i;
        }
    }
    // A closed hi-hat: white noise at rate 0, attenuation 0, 4, 8 over three ticks.
    const int hat[] = {0, 4, 8, 15};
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
        int crash = drum::shapes[6].fall[static_cast<std::size_t>((t - 440) / 3)];
        int expected = t >= 446 && t < 449 ? hat[t - 446] : crash;
        EXPECT_EQ(noise[static_cast<std::size_t>(t)].attenuation, expected);
    }
    EXPECT_EQ(noise.size(), 461u);
}


// Each pitch between the top and the bass once, however many notes sound
// it; a note not yet heard takes the next turn, the one that ends first;
// a chord heard goes on in slower turns.
TEST(SndimportArrange, EachPitchBetweenOnceAndEveryNoteItsTurn)
{
    std::vector<written_note> strum = joined({chord(1, 0, 90, {84}), chord(2, 0, 90, {45})});
    const int strummed[] = {52, 55, 59, 62, 65, 69};
    for (int i = 0; i < 6; i++)  // one a tick upward, the later ones held longer
        strum.push_back({3, 10 + i, 30 + 3 * i, strummed[i], 100});
    std::vector<written_note> stabs = chord(1, 0, 205, {48, 52, 69, 84});  // E3 and A4 held between
    for (int at = 5; at < 205; at += 10)  // a chord of five struck for 5 ticks, every 10
        for (int key : {60, 64, 67, 71, 74})
            stabs.push_back({2, at, at + 5, key, 100});
    struct arranged {
        std::string label;
        std::vector<written_note> notes;
        int step;
        std::string out;
        int inner_notes;  // of tone 2; -1 unchecked
        int unheard;
    };
    const std::vector<arranged> cases = {
        // C5 and G4 doubled, C3 under C2 raised onto it: G4 alone between, held
        {"doubled", joined({chord(1, 0, 60, {72}), chord(2, 0, 60, {72}), chord(3, 0, 60, {67}), chord(4, 0, 60, {67}),
                            chord(5, 0, 60, {48}), chord(6, 0, 60, {36})}),
         1, "main(): 1 note raised by octaves: below the lowest tone\n", 1, 0},
        // G2 raised onto G3: C3 alone between
        {"raised onto another", joined({chord(1, 0, 60, {76}), chord(2, 0, 60, {48, 55}), chord(3, 0, 60, {43})}), 1,
         "main(): 1 note raised by octaves: below the lowest tone\n", 1, 0},
        {"strum", strum, 1, "", -1, 0},
        {"strum", strum, 3, "", -1, 0},
        // each stab's five first, over the two held
        {"stabs", stabs, 1, "", -1, 0},
        // two turns a stab at -s 2, and the start of a third: the two highest of each never heard
        {"stabs", stabs, 2, "main(): 40 notes dropped: ended before their turn in the arpeggio\n", -1, 40},
        // four between, a turn each, then 99 turns of four ticks (400 at a tick a turn)
        {"held chord", chord(1, 0, 400, {48, 52, 55, 60, 64, 67}), 1, "", 4 + 99, 0},
        {"held chord", chord(1, 0, 400, {48, 52, 55, 60, 64, 67}), 2, "", 4 + 49, 0},
    };
    temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label + " -s " + std::to_string(c.step));
        midi_write(dir / "in.mid", c.notes);
        tool_result r = sndimport(dir, {"-A", "-s", std::to_string(c.step), "-i", "in.mid", "-o", "out.aso"});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, c.out);
        std::string object = file_read(dir / "out.aso");
        EXPECT_EQ(arranged_check(c.notes, object_ticks(object), c.step), c.unheard);
        if (c.inner_notes >= 0) {
            auto inner = object_records(object)[1];
            EXPECT_EQ(std::count_if(inner.begin(), inner.end(), [](const std::string& n) { return n.back() != '-'; }),
                      c.inner_notes);
        }
    }
}

// Where one sound goes on, from one note or from another of the same
// pitch that began before, it is one note (split past 65,534 ticks); a
// new note on stays a new note.
TEST(SndimportArrange, ASoundGoingOnIsOneNoteANewNoteOnStaysANote)
{
    const int e5 = count_of(76), g5 = count_of(79), a4 = count_of(69), c3 = count_of(48);
    struct going_on {
        std::string label;
        std::vector<written_note> notes;
        std::vector<std::string> top, bass;  // tones 1 and 3
    };
    const std::vector<going_on> cases = {
        {"doubled, the first ending first",
         {{1, 0, 40, 76, 100}, {2, 20, 80, 76, 100}, {3, 0, 80, 48, 100}},
         {"80 " + std::to_string(e5) + "/1"}, {"80 " + std::to_string(c3) + "/1"}},
        {"struck again", {{1, 0, 20, 79, 100}, {1, 20, 40, 79, 100}},
         {"20 " + std::to_string(g5) + "/1", "20 " + std::to_string(g5) + "/1"}, {}},
        {"longer than a note holds", {{1, 0, 40000, 69, 100}, {2, 30000, 70000, 69, 100}},
         {"65534 " + std::to_string(a4) + "/1", "4466 " + std::to_string(a4) + "/1"}, {}},
        {"another loudness", {{1, 0, 40, 76, 100}, {2, 20, 80, 76, 60}},
         {"40 " + std::to_string(e5) + "/1", "40 " + std::to_string(e5) + "/3"}, {}},
    };
    temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        midi_write(dir / "in.mid", c.notes);
        tool_result r = sndimport(dir, {"-A", "-i", "in.mid", "-o", "out.aso"});
        ASSERT_EQ(r.status, 0) << r.out;
        auto records = object_records(file_read(dir / "out.aso"));
        EXPECT_EQ(records[0], c.top);
        EXPECT_EQ(records[2], c.bass);
    }
}

// Arranged, a note whose nearest count is more than 30 cents off is
// lowered by octaves until it is not; a plain import keeps its count.
TEST(SndimportArrange, NotesOutOfTuneSoHighAreLoweredByOctaves)
{
    temp_dir dir;
    // key 124: count 11 is 63 cents flat, 21 an octave down 17 sharp; key
    // 127: count 9 is 16 cents flat; key 120: 13 is 47 sharp, 27 18 flat
    midi_write(dir / "high.mid", {{1, 0, 30, 124, 100}, {1, 40, 70, 127, 100}, {1, 80, 110, 120, 100}});
    tool_result arranged = sndimport(dir, {"-A", "-i", "high.mid", "-o", "a.aso"});
    EXPECT_EQ(arranged.status, 0);
    EXPECT_EQ(arranged.out, "main(): 2 notes lowered by octaves: more than 30 cents out of tune that high\n");
    EXPECT_EQ(object_records(file_read(dir / "a.aso"))[0],
              (std::vector<std::string>{"30 21/1", "10 -", "30 9/1", "10 -", "30 27/1"}));
    tool_result plain = sndimport(dir, {"-i", "high.mid", "-o", "p.aso"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(object_records(file_read(dir / "p.aso"))[0],
              (std::vector<std::string>{"30 11/1", "10 -", "30 9/1", "10 -", "30 13/1"}));
}

// Drums struck hard every `every` ticks: closed hi-hats, or another key.
std::vector<written_note> hats(int every, int count, int key = 42)
{
    std::vector<written_note> notes;
    for (int i = 0; i < count; i++)
        notes.push_back({10, every * i, every * i + 1, key, 127});
    return notes;
}

// A number as the tools write it, its commas taken out.
long long number_of(std::string digits)
{
    std::erase(digits, ',');
    return std::stoll(digits);
}

// Drums that do not fit are thinned, as little as fits: shorter falls,
// then a repeated hit a single step, then every other one of those.  What
// does not fit even so is refused naming what would fit, and each size it
// names is the size that option makes.
TEST(SndimportArrange, DrumsAreThinnedToFitBeforeAStepAndARefusalSaysWhatFits)
{
    struct thinned {
        std::string label;
        std::vector<written_note> notes;
        std::string out;
        std::vector<std::string> first;  // the noise's first records
    };
    const std::vector<thinned> cases = {
        {"room to spare", hats(4, 100), "", {"1 4/0", "1 4/4", "1 4/8", "1 -", "1 4/0"}},
        // 4 records a hit are 66,000 bytes: 3 fit
        {"falls halved", hats(4, 3300), "main(): 3300 notes shortened: drums thinned to fit 65,535 bytes\n",
         {"1 4/0", "1 4/4", "2 -", "1 4/0", "1 4/4", "2 -"}},
        // 2 records a hit, however short: every other hit of a run left out
        {"every other", hats(2, 7000),
         "main(): 3500 notes shortened: drums thinned to fit 65,535 bytes\n"
         "main(): 3500 notes dropped: every other hit of a drum repeated, to fit 65,535 bytes\n",
         {"1 4/0", "1 4/4", "2 -", "1 4/0", "3 -", "1 4/0", "3 -"}},
    };
    temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        midi_write(dir / "in.mid", c.notes);
        tool_result r = sndimport(dir, {"-A", "-i", "in.mid", "-o", "out.aso"});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, c.out);
        auto noise = object_records(file_read(dir / "out.aso"))[3];
        ASSERT_GE(noise.size(), c.first.size());
        EXPECT_EQ(std::vector<std::string>(noise.begin(), noise.begin() + static_cast<long>(c.first.size())), c.first);
    }

    struct refused {
        std::string label;
        std::vector<written_note> notes;
        std::string pattern;  // of the message
        std::vector<std::string> fits;  // the options named that make it fit
    };
    const std::string past = "main\\(\\): the arranged sound is ([0-9,]+) bytes";
    const std::vector<refused> refusals = {
        // a chord of four held 60,000 ticks, no drums: as before, the step alone
        {"no drums", chord(1, 0, 60000, {48, 55, 60, 64}), past + ", past 65,535: -s 2 halves the arpeggio's notes\n",
         {"-s", "2"}},
        {"a step and -n 0", joined({chord(1, 0, 30000, {48, 55, 60, 64}), hats(4, 7500)}),
         past + " with its drums thinned, past 65,535: -s 2 halves the arpeggio's notes; -n 0 (makes it ([0-9,]+) "
                "bytes|does not make it fit)\n",
         {"-s", "2"}},
        {"nothing", hats(2, 30000),
         past + " with its drums thinned, past 65,535: -n 0 does not make it fit; split the piece, or leave MIDI "
                "channels out with -m\n",
         {}},
        // low congas (key 64) at the chord's top, E4: as tones (-n 0) heard on tone 1 already
        {"-n 0 alone", joined({chord(1, 0, 30000, {48, 55, 60, 64}), hats(2, 15000, 64)}),
         past + " with its drums thinned, past 65,535: even -s 8 leaves ([0-9,]+) bytes; -n 0 makes it ([0-9,]+) "
                "bytes\n",
         {"-n", "0"}},
        // the tones alone past 65,535 bytes: -n 0, which adds to them, is not named
        {"the tones alone", joined({chord(1, 0, 60000, {48, 55, 60, 64}), hats(4, 100)}),
         past + " with its drums thinned, past 65,535: -s 2 halves the arpeggio's notes\n", {"-s", "2"}},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.label);
        midi_write(dir / "big.mid", c.notes);
        tool_result r = sndimport(dir, {"-A", "-i", "big.mid", "-o", "big.aso"});
        EXPECT_EQ(r.status, 255);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(r.out, m, std::regex(c.pattern))) << r.out;
        EXPECT_GT(number_of(m[1]), 65535);
        EXPECT_FALSE(std::filesystem::exists(dir / "big.aso"));
        if (!c.fits.empty()) {
            std::vector<std::string> args = {"-A", "-i", "big.mid", "-o", "fits.aso"};
            args.insert(args.end(), c.fits.begin(), c.fits.end());
            EXPECT_EQ(sndimport(dir, args).status, 0);
        }
        if (r.out.find("-n 0") != std::string::npos) {  // what -n 0 makes: its object, or its own refusal
            tool_result without = sndimport(dir, {"-A", "-n", "0", "-i", "big.mid", "-o", "n0.aso"});
            if (m.size() > 3 && m[3].matched) {
                EXPECT_EQ(without.status, 0) << without.out;
                EXPECT_EQ(static_cast<long long>(file_read(dir / "n0.aso").size()), number_of(m[3]));
            } else {
                EXPECT_EQ(without.status, 255) << without.out;
            }
        }
    }
}

// openttd-openmsx's music imported plainly and with -A, -s raised only
// while -A is refused, counted by tests/tools/arrange_measure.py: the
// notes heard, pooled and in the worst file; the top line and the bass
// where they sound; the median -A object against the median plain one;
// the files that fit at -s 1.
TEST(SndimportArrange, OpenmsxMusicKeepsItsNotesTopLineAndBassAtLittleMoreThanPlainSize)
{
    const std::string folder = "/usr/share/games/openttd/baseset/openmsx";
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << folder << " is missing: the openttd-openmsx package is not installed";
    temp_dir dir;
    tool_result r = tool_run(PYTHON, {TEST_TOOLS "/arrange_measure.py", SNDIMPORT, folder, "."}, dir.path().string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m,
                                  std::regex("pooled ([0-9.]+)% worst ([0-9.]+)% top ([0-9.]+)% bass ([0-9.]+)% "
                                             "size-at-median ([0-9.]+) .* fit-at-1 ([0-9]+)/([0-9]+)\n")))
        << r.out;
    EXPECT_GE(std::stod(m[1]), 99.0) << r.out;
    EXPECT_GE(std::stod(m[2]), 90.0) << r.out;
    EXPECT_GE(std::stod(m[3]), 99.9) << r.out;
    EXPECT_GE(std::stod(m[4]), 99.9) << r.out;
    EXPECT_LE(std::stod(m[5]), 2.0) << r.out;
    EXPECT_GE(std::stoi(m[6]) * 79, std::stoi(m[7]) * 66) << r.out;  // 66 of 79 at -s 1, or more
}

}  // namespace
