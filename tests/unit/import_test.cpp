// The importer's conversion: MIDI files built here, through their bytes,
// to the notes of a sound; and sounds taken to MIDI by the exporter and
// brought back with the same audible notes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "format/sound_midi.h"
#include "lib/error.h"
#include "lib/midi_file.h"
#include "sndimport/convert.h"
#include "sndrender/midi_export.h"
#include "sound/object_read.h"

namespace {

using midi::event;

// A track built by time in MIDI ticks.
struct track_builder {
    midi::track events;

    track_builder& at(std::uint64_t tick, std::uint8_t status, midi::event_bytes data)
    {
        events.push_back({tick, status, 0, std::move(data)});
        return *this;
    }
    track_builder& note(std::uint64_t from, std::uint64_t to, int key, int channel = 0, int velocity = 127)
    {
        at(from, static_cast<std::uint8_t>(0x90 | channel), {static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity)});
        return at(to, static_cast<std::uint8_t>(0x80 | channel), {static_cast<std::uint8_t>(key), 0});
    }
    track_builder& tempo(std::uint64_t tick, std::uint32_t microseconds)
    {
        events.push_back({tick, midi::meta, midi::meta_tempo,
                          {static_cast<std::uint8_t>(microseconds >> 16), static_cast<std::uint8_t>(microseconds >> 8),
                           static_cast<std::uint8_t>(microseconds)}});
        return *this;
    }
    // Events in order of time, ties in the order given.
    midi::track sorted() const
    {
        midi::track t = events;
        std::stable_sort(t.begin(), t.end(), [](const event& a, const event& b) { return a.tick < b.tick; });
        return t;
    }
};

sndimport::import_config defaults()
{
    return {"in.mid", "out.ass", false, {}, false, 10, false, 0, false};
}

// A conversion with its object decoded again.
struct imported : sndimport::conversion {
    sound::sound_object channels;
};

// Through the file's bytes, as the tool reads it.
imported import(const midi::file& file, const sndimport::import_config& config = defaults())
{
    std::vector<std::uint8_t> bytes = midi::file_write(file);
    imported result{sndimport::convert(bytes, midi::layout_read(bytes), config), {}};
    result.channels = sound::object_read(result.object);
    return result;
}

midi::file file_of(std::vector<track_builder> tracks, std::uint16_t division = 480, int format = 1)
{
    midi::file f;
    f.format = format;
    f.division = division;
    for (const auto& t : tracks)
        f.tracks.push_back(t.sorted());
    return f;
}

// "start-end count/attenuation" for each note of the channel, rests as
// "rest" (or left out).
std::string notes_of(const sound::object_channel& channel, bool noise = false, bool rests = true)
{
    std::string text;
    std::int64_t now = 0;
    for (const auto& n : channel.notes) {
        if (n.attenuation == sound::silent || n.duration == 0) {
            text += rests ? "rest " : "";
        } else {
            text += std::to_string(now) + "-" + std::to_string(now + n.duration) + " " +
                    (noise ? (n.white ? "w" : "p") : "") + std::to_string(n.value) + "/" +
                    std::to_string(n.attenuation) + " ";
        }
        now += n.duration;
    }
    return text;
}

TEST(Import, AScaleAtTwoTempos)
{
    // C4 D4 E4, a quarter each: half a second at 120 a minute, 2/3 s at 90.
    track_builder scale;
    scale.note(0, 480, 60).note(480, 960, 62).note(960, 1440, 64);
    imported at120 = import(file_of({scale}));
    EXPECT_EQ(notes_of(at120.channels[0]), "0-30 428/0 30-60 381/0 60-90 339/0 ");
    track_builder slow = scale;
    slow.tempo(0, 666667);
    EXPECT_EQ(notes_of(import(file_of({slow})).channels[0]), "0-40 428/0 40-80 381/0 80-120 339/0 ");
    EXPECT_EQ(at120.mapping, "tone 1 <- MIDI 1; tone 2 <- MIDI none; tone 3 <- MIDI none; noise <- MIDI 10");
}

TEST(Import, ATempoChangeInAnotherTrackCountsAndFormatZeroGivesTheSame)
{
    track_builder conductor, tune;
    conductor.tempo(960, 250000);  // twice as fast from beat 3
    tune.note(0, 480, 69).note(960, 1440, 69).note(1440, 1920, 69, 0, 25);
    imported one = import(file_of({conductor, tune}));
    EXPECT_EQ(notes_of(one.channels[0]), "0-30 254/0 rest 60-75 254/0 75-90 254/7 ");
    EXPECT_EQ(one.tempos.size(), 2u);

    track_builder merged = tune;
    merged.tempo(960, 250000);
    EXPECT_EQ(notes_of(import(file_of({merged}, 480, 0)).channels[0]), notes_of(one.channels[0]));
}

// Seven tracks of notes that cross, on channels shared between tracks, with
// ties at the same tick: read as the one track of their events in the order
// of time (the earlier track first at a tie), down to every change counted
// and where it first happened.
TEST(Import, ManyTracksReadAsTheirEventsInTheOrderOfTime)
{
    std::mt19937 random(7);
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 40; round++) {
        std::vector<track_builder> tracks(7);
        tracks[0].tempo(0, 400000).tempo(static_cast<std::uint64_t>(below(4000)), 700000);
        for (std::size_t t = 1; t < tracks.size(); t++)
            for (int i = 0; i < 60; i++) {
                auto from = static_cast<std::uint64_t>(below(100) * 40);  // on a grid: ties across tracks
                tracks[t].note(from, from + static_cast<std::uint64_t>(below(6) * 40), 40 + below(50),
                               below(5) == 0 ? 9 : below(4), 1 + below(127));
            }
        midi::track all;  // format 0: the events of every track, tracks in order at a tie
        for (const auto& t : tracks)
            for (const event& e : t.sorted())
                all.push_back(e);
        std::stable_sort(all.begin(), all.end(), [](const event& a, const event& b) { return a.tick < b.tick; });
        midi::file one{0, 480, {all}};

        imported from_tracks = import(file_of(tracks)), from_one = import(one);
        ASSERT_EQ(from_tracks.object, from_one.object) << "round " << round;
        ASSERT_EQ(from_tracks.changes, from_one.changes) << "round " << round;
        ASSERT_EQ(from_tracks.first, from_one.first) << "round " << round;
    }
}

TEST(Import, AFourNoteChordLosesItsSecondLowest)
{
    track_builder chord;
    chord.note(0, 480, 60).note(0, 480, 64).note(0, 480, 67).note(0, 480, 72);
    imported c = import(file_of({chord}));
    EXPECT_EQ(notes_of(c.channels[0]), "0-30 214/0 ");  // C5, highest first
    EXPECT_EQ(notes_of(c.channels[1]), "0-30 285/0 ");  // G4
    EXPECT_EQ(notes_of(c.channels[2]), "0-30 428/0 ");  // C4; E4 is dropped
    EXPECT_EQ(c.changes[static_cast<int>(sndimport::change::dropped_crowded)], 1);
    EXPECT_EQ(sndimport::change_text(sndimport::change::dropped_crowded, 1),
              "1 note dropped: more than three at once");

    // A fourth voice coming in later: the inner sounding note is cut.
    track_builder later;
    later.note(0, 960, 48).note(0, 960, 60).note(0, 960, 72).note(480, 960, 84);
    imported l = import(file_of({later}));
    EXPECT_EQ(notes_of(l.channels[0]), "0-60 214/0 ");
    EXPECT_EQ(notes_of(l.channels[1]), "0-30 428/0 30-60 107/0 ");  // C4 gives way to C6
    EXPECT_EQ(notes_of(l.channels[2]), "0-60 855/0 ");
    EXPECT_EQ(l.changes[static_cast<int>(sndimport::change::cut_crowded)], 1);
}

TEST(Import, ALegatoLineStaysWholeInItsOwnChannel)
{
    // Each note overlaps the next by a little: the newest wins.
    track_builder line;
    line.note(0, 500, 60).note(480, 980, 62).note(960, 1440, 64);
    sndimport::import_config mapped = defaults();
    mapped.mapped = true;
    mapped.map = {{{1}, {}, {}}};
    imported c = import(file_of({line}), mapped);
    EXPECT_EQ(notes_of(c.channels[0]), "0-30 428/0 30-60 381/0 60-90 339/0 ");
    EXPECT_EQ(c.changes[static_cast<int>(sndimport::change::cut_same_channel)], 2);
}

TEST(Import, AMapChoosesTheChannelsAndDropsTheRest)
{
    track_builder t;
    t.note(0, 480, 60, 3).note(0, 480, 64, 4).note(0, 480, 67, 5);
    sndimport::import_config mapped = defaults();
    mapped.mapped = true;
    mapped.map = {{{5}, {}, {4}}};  // "5//4": MIDI 6 is left out
    imported c = import(file_of({t}), mapped);
    EXPECT_EQ(notes_of(c.channels[0]), "0-30 339/0 ");
    EXPECT_EQ(notes_of(c.channels[1]), "");
    EXPECT_EQ(notes_of(c.channels[2]), "0-30 428/0 ");
    EXPECT_EQ(c.changes[static_cast<int>(sndimport::change::dropped_unmapped)], 1);
    EXPECT_EQ(c.mapping, "tone 1 <- MIDI 5; tone 2 <- MIDI none; tone 3 <- MIDI 4; noise <- MIDI 10");
}

TEST(Import, PitchBassRaisedBentNotesAndTransposition)
{
    // A1 (55 Hz) lies below the chip's 109 Hz: raised an octave to A2.
    track_builder bass;
    bass.note(0, 480, 33);
    imported low = import(file_of({bass}));
    EXPECT_EQ(notes_of(low.channels[0]), "0-30 1017/0 ");
    EXPECT_EQ(low.changes[static_cast<int>(sndimport::change::raised)], 1);

    // A bend of +1 semitone (range 2) on A4 sounds A#4; the change while it sounds is not followed.
    track_builder bent;
    bent.at(0, 0xE0, {0, 96}).note(0, 480, 69).at(240, 0xE0, {0, 64});
    imported b = import(file_of({bent}));
    EXPECT_EQ(notes_of(b.channels[0]), "0-30 240/0 ");
    EXPECT_EQ(b.changes[static_cast<int>(sndimport::change::bend_not_followed)], 1);
    EXPECT_EQ(sndimport::change_text(sndimport::change::bend_not_followed, 1),
              "1 note kept its pitch: the bend changed while it sounded");
    EXPECT_EQ(sndimport::change_text(sndimport::change::bend_not_followed, 2),
              "2 notes kept their pitch: the bend changed while they sounded");

    // A range of 12 set by RPN 0, the same bend: an octave and a half up... of 6 semitones.
    track_builder wide;
    wide.at(0, 0xB0, {101, 0}).at(0, 0xB0, {100, 0}).at(0, 0xB0, {6, 12}).at(0, 0xE0, {0, 96}).note(0, 480, 69);
    EXPECT_EQ(notes_of(import(file_of({wide})).channels[0]), "0-30 180/0 ");  // D#5

    sndimport::import_config up = defaults();
    up.transpose = 24;
    EXPECT_EQ(notes_of(import(file_of({bass}), up).channels[0]), "0-30 508/0 ");
    up.transpose = -12;
    track_builder a4;
    a4.note(0, 480, 69);
    EXPECT_EQ(notes_of(import(file_of({a4}), up).channels[0]), "0-30 508/0 ");
}

TEST(Import, VolumeFromVelocityAndControllers)
{
    track_builder t;
    t.note(0, 48, 69, 0, 127).note(48, 96, 69, 0, 64).at(96, 0xB0, {7, 64}).note(96, 144, 69, 0, 64)
        .at(144, 0xB0, {11, 0}).note(144, 192, 69, 0, 127);
    EXPECT_EQ(notes_of(import(file_of({t})).channels[0]), "0-3 254/0 3-6 254/3 6-9 254/6 9-12 254/14 ");
}

TEST(Import, DrumsBecomeNoiseByKind)
{
    track_builder drums;
    const int keys[] = {42, 38, 36, 39, 41, 43, 45, 47, 35, 37, 40, 48, 50, 49};
    for (int i = 0; i < 14; i++)
        drums.note(i * 32u, i * 32u + 8, keys[i], 9, 25);
    drums.note(14 * 32, 14 * 32, 42, 9);  // no length: a tick all the same
    imported c = import(file_of({drums}));
    EXPECT_EQ(notes_of(c.channels[3], true),
              "0-1 w0/7 rest 2-3 w1/7 rest 4-5 w2/7 rest 6-7 w3/7 rest 8-9 p0/7 rest 10-11 p1/7 rest "
              "12-13 p2/7 rest 14-15 p3/7 rest 16-17 w2/7 rest 18-19 w1/7 rest 20-21 w1/7 rest 22-23 p1/7 rest "
              "24-25 p1/7 rest 26-27 w0/7 rest 28-29 w0/0 ");
    EXPECT_EQ(notes_of(c.channels[0]), "");

    sndimport::import_config none = defaults();
    none.noise_channel = 0;  // channel 10 is then a tone channel like the others
    imported t = import(file_of({drums}), none);
    EXPECT_EQ(notes_of(t.channels[3], true), "");
    EXPECT_EQ(t.mapping.substr(t.mapping.size() - 9), "MIDI none");
}

TEST(Import, SmpteTimeAndShortNotes)
{
    // 25 frames a second, 40 ticks a frame: 1000 ticks a second.
    track_builder t;
    t.note(0, 500, 69).note(500, 505, 71).note(1000, 2000, 72);
    imported c = import(file_of({t}, static_cast<std::uint16_t>((256 - 25) << 8 | 40)));
    EXPECT_EQ(notes_of(c.channels[0]), "0-30 254/0 rest 60-120 214/0 ");
    EXPECT_EQ(c.changes[static_cast<int>(sndimport::change::dropped_short)], 1);
    EXPECT_TRUE(c.tempos.empty());
}

TEST(Import, ALongPieceDoesNotDrift)
{
    // 2,000 notes of a third of a beat at 100 beats a minute: 0.2 s each.
    track_builder t;
    t.tempo(0, 600000);
    for (std::uint64_t i = 0; i < 2000; i++)
        t.note(i * 160, i * 160 + 160, 60 + static_cast<int>(i % 12));
    imported c = import(file_of({t}));
    std::int64_t start = 0;
    for (std::size_t i = 0; i + 1 < c.channels[0].notes.size(); i++)
        start += c.channels[0].notes[i].duration;
    EXPECT_EQ(start, std::llround(1999 * 160 * 0.6 / 480 * 60));  // 11,994
    EXPECT_EQ(c.channels[0].notes.size(), 2000u);
}

TEST(Import, SplitsWhatIsLongerThanANoteHolds)
{
    track_builder t;
    t.note(0, 16 * 70000, 69).note(16 * 140000, 16 * 140001, 69);
    imported c = import(file_of({t}));
    EXPECT_EQ(notes_of(c.channels[0]), "0-65534 254/0 65534-70000 254/0 rest rest 140000-140001 254/0 ");
}

sndimport::import_config arranged(int step = 1)
{
    sndimport::import_config config = defaults();
    config.arrange = true;
    config.step = step;
    return config;
}

// The message of a conversion refused, said to nobody.
std::string refusal(const midi::file& file, const sndimport::import_config& config)
{
    fail_quietly quiet;
    try {
        import(file, config);
    } catch (const run_error& e) {
        return e.what();
    }
    return "";
}

TEST(Import, ArrangedThroughTheConfigAsTheStudioAsksForIt)
{
    // C3 G3 C4 E4 for a second: E4 held on tone 1, C3 on tone 3, G3 and C4
    // in turn on tone 2, two ticks each, then eight each once both were heard.
    track_builder chord;
    chord.note(0, 960, 48).note(0, 960, 55).note(0, 960, 60).note(0, 960, 64);
    imported c = import(file_of({chord}), arranged(2));
    EXPECT_EQ(notes_of(c.channels[0]), "0-60 339/0 ");
    EXPECT_EQ(notes_of(c.channels[2]), "0-60 855/0 ");
    std::string steps = "0-2 571/0 2-4 428/0 ";
    for (int t = 4; t < 60; t += 8)
        steps += std::to_string(t) + "-" + std::to_string(std::min(t + 8, 60)) + (t % 16 == 4 ? " 571/0 " : " 428/0 ");
    EXPECT_EQ(notes_of(c.channels[1]), steps);
    EXPECT_EQ(c.mapping, "tone 1 <- the top line, tone 2 <- the inner notes (a step every 2 ticks), tone 3 <- the "
                         "bass, of MIDI 1; noise <- MIDI 10 (drums shaped)");

    // With -m, the MIDI channels of all three lists take part, pooled: the
    // lists do not choose the voices.
    track_builder parts;
    parts.note(0, 960, 48, 2).note(0, 960, 55, 0).note(0, 960, 60, 1).note(0, 960, 64, 0);
    sndimport::import_config one_list = arranged(2), three_lists = arranged(2);
    one_list.mapped = three_lists.mapped = true;
    one_list.map = {{{1, 2}, {}, {}}};  // MIDI 3 left out
    three_lists.map = {{{2}, {}, {1}}};
    imported some = import(file_of({parts}), one_list), other = import(file_of({parts}), three_lists);
    EXPECT_EQ(some.object, other.object);
    EXPECT_EQ(some.changes[static_cast<int>(sndimport::change::dropped_unmapped)], 1);
    EXPECT_EQ(notes_of(some.channels[2]), "0-60 571/0 ");  // G3, the lowest left
}

// A piece too large is refused with the step that makes it fit, and the
// size that step gives (worked out by counting) is the size of the
// object it then makes.
TEST(Import, ArrangedTooLargeNamesTheStepThatFitsAndItsSize)
{
    std::mt19937 random(11);
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    track_builder dense;  // five voices crossing for about 1,500 s: 90,000 ticks
    for (int voice = 0; voice < 5; voice++)
        for (std::uint64_t now = 16u * static_cast<unsigned>(below(10)); now < 16 * 90000;) {
            auto length = 16u * static_cast<unsigned>(20 + below(180));
            dense.note(now, now + length, 48 + 6 * voice + below(12), voice);
            now += length + 16u * static_cast<unsigned>(below(3) == 0 ? below(30) : 0);
        }
    midi::file piece = file_of({dense});
    auto sizes = [&piece](int step) {  // of the sound at step, and of the one the step named makes
        std::string text = refusal(piece, arranged(step));
        std::smatch m;
        EXPECT_TRUE(std::regex_match(text, m, std::regex("main\\(\\): the arranged sound is ([0-9,]+) bytes, past "
                                                         "65,535: -s 3 makes it ([0-9,]+) bytes\n")))
            << text;
        auto number = [](std::string digits) { return std::erase(digits, ','), std::stoul(digits); };
        return std::pair{number(m[1]), number(m[2])};
    };
    auto [at1, fits1] = sizes(1);
    auto [at2, fits2] = sizes(2);
    EXPECT_EQ(import(piece, arranged(3)).object.size(), fits2);
    EXPECT_EQ(fits1, fits2);
    EXPECT_GT(at1, at2);

    // A chord of four held 480,000 ticks: 8 notes each for tone 1 and 3; on
    // tone 2 two turns, then 119,999.5 turns of 4 ticks at -s 1, 14,999.5 of
    // 32 at -s 8.
    track_builder chord;
    for (int key : {48, 55, 60, 64})
        chord.note(0, 16 * 480000, key);
    EXPECT_EQ(refusal(file_of({chord}), arranged(1)),
              "main(): the arranged sound is 600,106 bytes, past 65,535: even -s 8 leaves 75,106 bytes; split the "
              "piece, or leave MIDI channels out with -m\n");
    // One line of 13,200 notes: no arpeggio to thin.
    track_builder line;
    for (std::uint64_t i = 0; i < 13200; i++)
        line.note(16 * i, 16 * i + 16, 60 + static_cast<int>(i % 2));
    EXPECT_EQ(refusal(file_of({line}), arranged(1)),
              "main(): the arranged sound is 66,016 bytes, past 65,535: split the piece, or leave MIDI channels out "
              "with -m\n");
}

// Random sounds with counts 0 or 8..1023, to MIDI and back: the same
// audible notes at the same times in every channel.
TEST(Import, RoundTripOfRandomSounds)
{
    std::mt19937 random(20261222);
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 3000; round++) {
        sound::sound_object object{};
        for (int k = 0; k < sound::channel_count; k++) {
            int notes = below(12);
            for (int i = 0; i < notes; i++) {
                sound::note n{};
                n.duration = static_cast<std::uint16_t>(below(8) == 0 ? below(65535) : below(200));
                n.attenuation = static_cast<std::uint8_t>(below(4) == 0 ? 15 : below(15));
                if (k == sound::noise_channel - 1) {
                    n.value = static_cast<std::uint16_t>(below(4));
                    n.white = below(2) == 0;
                } else {
                    n.value = static_cast<std::uint16_t>(below(10) == 0 ? 0 : 8 + below(1016));
                }
                object[static_cast<std::size_t>(k)].notes.push_back(n);
            }
        }
        int held = 0;
        midi::file exported = sndrender::midi_export(object, 0xF, "random", held);
        imported back = import(exported);
        for (int k = 0; k < sound::channel_count; k++) {
            bool noise = k == sound::noise_channel - 1;
            ASSERT_EQ(notes_of(back.channels[static_cast<std::size_t>(k)], noise, false),
                      notes_of(object[static_cast<std::size_t>(k)], noise, false))
                << "round " << round << ", channel " << k + 1;
        }
        ASSERT_EQ(held, 0);
        for (int count : back.changes)
            ASSERT_EQ(count, 0) << "round " << round;
    }
}

}  // namespace
