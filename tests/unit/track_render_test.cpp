// A sound played in pieces, channel by channel: spans far into the
// longest sounds against the notes sounding there, spans joined against
// the span they make, the tracks summed against the mix, and the pieces
// against one emulator playing the whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "sndrender/emulator.h"
#include "sndrender/pcm_tracks.h"
#include "sndrender/track_render.h"
#include "sndrender/vgm_write.h"
#include "sndrender/wav_render.h"
#include "tests/support/audio.h"

namespace {

using sound::sound_object;

constexpr int studio_rate = 44100;     // Hz, the studio's tracks
constexpr std::uint16_t longest = 65534;  // ticks, a note's most
constexpr double clock_hertz = 111860;  // Hz x count

// 164 days: tone 1 plays 13,000 notes of 65,534 ticks, each its own count
// (40 to 339: 330 to 2,797 Hz, several periods a tick) and attenuation (0
// to 9).
sound_object days_164()
{
    sound_object object{};
    for (int i = 0; i < 13000; i++)
        object[0].notes.push_back({longest, static_cast<std::uint16_t>(40 + i * 37 % 300),
                                   static_cast<std::uint8_t>(i % 10), false});
    return object;
}

// 163 days of periodic noise, setting 3 (on tone 3's count 50, a silent
// note that ends in the first 20 minutes) and setting 1 in turn.
sound_object noise_163_days()
{
    sound_object object{};
    object[2].notes = {{longest, 50, 15, false}};
    for (int i = 0; i < 12990; i++)
        object[3].notes.push_back({longest, static_cast<std::uint16_t>(i % 2 == 0 ? 3 : 1), 0, false});
    return object;
}

// Ticks where note i of a channel of notes of 65,534 ticks starts.
std::int64_t note_start(std::int64_t i) { return i * longest; }

// Track k (1 to 4) of a WAV of tracks_wav.
std::vector<double> track_of(const std::vector<std::uint8_t>& wav, int k)
{
    std::vector<double> out;
    for (std::size_t at = 44 + 2 * static_cast<std::size_t>(k - 1); at + 1 < wav.size(); at += 8)
        out.push_back(static_cast<std::int16_t>(wav[at] | wav[at + 1] << 8));
    return out;
}

// Track k of ticks [from, from + ticks) at the studio's rate.
std::vector<double> span_of(const sound_object& object, const sndrender::player& shaping, int k, std::int64_t from,
                            std::int64_t ticks)
{
    std::int64_t first = sndrender::wav_frames(from, studio_rate);
    std::int64_t frames = sndrender::wav_frames(from + ticks, studio_rate) - first;
    return track_of(sndrender::tracks_wav(object, shaping, studio_rate, first, frames), k);
}

double peak(const std::vector<double>& samples, std::size_t from, std::size_t to)
{
    double most = 0;
    for (std::size_t i = from; i < to; i++)
        most = std::max(most, std::abs(samples[i]));
    return most;
}

double rms(const std::vector<double>& samples, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; i++)
        sum += samples[i] * samples[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(TrackRender, AFarSpanPlaysTheNotesSoundingThere)
{
    // Each far span of a second is held against the same note played from
    // tick 0 (and for the noise on tone 3, tone 3's silent note with it),
    // from as far into the note: the pitch its zero crossings count, and
    // its level tick by tick (the RMS of each tick but a piece's first,
    // where an emulator starts), as the interpreter shapes it; the noise's
    // level over the span.
    struct far_span {
        std::string label;
        const sound_object& object;
        int channel;
        std::int64_t note;  // which of the channel's notes of 65,534 ticks
        std::int64_t into;  // ticks into it where the span starts
        std::string as;     // the interpreter, or "" as written
        double hertz;
    };
    const sound_object tones = days_164(), noise = noise_163_days();
    auto count = [&](std::int64_t note) { return tones[0].notes[static_cast<std::size_t>(note)].value; };
    const std::int64_t join = 45000 * sndrender::pieces::ticks, across = join / longest;  // tick 810,000,000
    const std::vector<far_span> cases = {
        {"the last second of 164 days", tones, 1, 12999, longest - 60, "", clock_hertz / count(12999)},
        {"across the join of two pieces", tones, 1, across, join - 30 - note_start(across), "",
         clock_hertz / count(across)},
        {"a note that starts a piece, swelling", tones, 1, 9000, 0, "3.002.149", clock_hertz / count(9000)},
        {"a piece that starts in a fade", tones, 1, 7970, 20, "3.002.149", clock_hertz / count(7970)},
        {"another, as 2.917 fades", tones, 1, 6940, 40, "2.917", clock_hertz / count(6940)},
        {"a fade's floor", tones, 1, 9010, 2000, "2.917", clock_hertz / count(9010)},
        {"the noise on an ended tone 3's pitch", noise, 4, 12988, 5000, "", clock_hertz / 50 / 16},
        {"the noise at its own rate", noise, 4, 12989, 300, "", 3579545.0 / 1024 / 16},
    };
    ASSERT_EQ(note_start(9000) % sndrender::pieces::ticks, 0);
    ASSERT_EQ((note_start(7970) + 20) % sndrender::pieces::ticks, 0);
    ASSERT_EQ((note_start(6940) + 40) % sndrender::pieces::ticks, 0);
    for (const far_span& c : cases) {
        SCOPED_TRACE(c.label);
        sndrender::player shaping = c.as.empty() ? sndrender::player{} : *sndrender::player_of(c.as);
        std::vector<double> far = span_of(c.object, shaping, c.channel, note_start(c.note) + c.into, 60);

        sound_object alone{};
        sound::note note = c.object[static_cast<std::size_t>(c.channel - 1)].notes[static_cast<std::size_t>(c.note)];
        alone[static_cast<std::size_t>(c.channel - 1)].notes = {note};
        if (c.channel == 4)
            alone[2].notes = c.object[2].notes;
        std::vector<double> near = span_of(alone, shaping, c.channel, c.into, 60);

        ASSERT_EQ(far.size(), near.size());
        EXPECT_NEAR(crossing_pitch(far, studio_rate, 0, far.size()), c.hertz, c.hertz * 0.003);
        EXPECT_NEAR(crossing_pitch(near, studio_rate, 0, near.size()), c.hertz, c.hertz * 0.003);
        constexpr std::size_t tick = studio_rate / 60;
        if (c.channel == 4) {  // no fade: the noise's pulses, a few a tick, over the span
            EXPECT_NEAR(rms(far, tick, far.size()), rms(near, tick, near.size()), rms(near, tick, near.size()) * 0.02);
            EXPECT_GT(rms(far, tick, far.size()), 1000);
            continue;
        }
        for (std::size_t t = 1; t < 60; t++) {
            if ((note_start(c.note) + c.into + static_cast<std::int64_t>(t)) % sndrender::pieces::ticks == 0)
                continue;  // a piece's first tick, where its emulator starts too
            double a = rms(far, t * tick, (t + 1) * tick), b = rms(near, t * tick, (t + 1) * tick);
            EXPECT_NEAR(a, b, b * 0.05) << "tick " << t;
            EXPECT_GT(a, 100) << "tick " << t;
        }
    }
}

TEST(TrackRender, SpansJoinIntoTheSpanTheyMake)
{
    // Frames [a, b) and [b, c) of every track are frames [a, c), at 8000 Hz
    // (a piece 2,400,000 frames), within a piece, across a join, far in.
    constexpr int rate = 8000;
    sound_object fading{};
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 80; i++)
            fading[static_cast<std::size_t>(k)].notes.push_back(
                {static_cast<std::uint16_t>(237 + 31 * k), static_cast<std::uint16_t>(100 + 300 * k + i), 1, false});
    fading[3].notes = {{9000, 3, 2, true}, {30000, 2, 0, false}};
    const sound_object tones = days_164();
    struct joined {
        std::string label;
        const sound_object& object;
        std::string as;
        std::int64_t a, b, c;  // frames
    };
    // Far in, a join where note 9,000 starts, loud: 589,806,000 ticks, 113 days.
    const std::int64_t join = sndrender::piece_frames(rate),
                       far = note_start(9000) / sndrender::pieces::ticks * sndrender::piece_frames(rate);
    const std::vector<joined> cases = {
        {"within the first piece", fading, "", 1000, 123457, 200000},
        {"at the join", fading, "3.002.149", join - 16000, join, join + 16000},
        {"a frame either side of the join", fading, "2.917", join - 16001, join + 1, join + 9000},
        {"a frame before it", fading, "", join - 8000, join - 1, join + 8000},
        {"far in, at a join", tones, "3.002.149", far - 8000, far, far + 8000},
        {"far in, across a join", tones, "", far - 8000, far - 4000, far + 8000},
        {"far in, within a piece", tones, "2.917", far + 99, far + 5000, far + 12000},
    };
    for (const joined& c : cases) {
        SCOPED_TRACE(c.label);
        sndrender::player shaping = c.as.empty() ? sndrender::player{} : *sndrender::player_of(c.as);
        auto data = [&](std::int64_t from, std::int64_t to) {
            std::vector<std::uint8_t> wav = sndrender::tracks_wav(c.object, shaping, rate, from, to - from);
            return std::vector<std::uint8_t>(wav.begin() + 44, wav.end());
        };
        std::vector<std::uint8_t> first = data(c.a, c.b), second = data(c.b, c.c);
        first.insert(first.end(), second.begin(), second.end());
        std::vector<std::uint8_t> whole = data(c.a, c.c);
        ASSERT_EQ(first.size(), whole.size());
        EXPECT_TRUE(first == whole);
        EXPECT_NE(std::count(whole.begin(), whole.end(), 0), static_cast<long>(whole.size()));
    }
}

TEST(TrackRender, TheTracksSumToTheMixAndFourLoudChannelsFit)
{
    // Six minutes, two pieces, at 8000 Hz: three tones of count 1023 that
    // start together after a rest, and periodic noise on tone 3's pitch,
    // all at attenuation 0: the edges where each channel is at its
    // loudest fall together.
    constexpr int rate = 8000;
    sound_object loud{};
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 300; i++)
            loud[static_cast<std::size_t>(k)].notes.insert(loud[static_cast<std::size_t>(k)].notes.end(),
                                                           {{10, 1023, 15, false}, {62, 1023, 0, false}});
    for (int i = 0; i < 300; i++)
        loud[3].notes.push_back({72, 3, 0, false});
    std::int64_t frames = sndrender::wav_frames(sndrender::sound_ticks(loud), rate);
    ASSERT_GT(frames, sndrender::piece_frames(rate));
    std::vector<std::int16_t> mix;
    sndrender::pcm_render(loud, 0xF, {}, rate, [&](const std::int16_t* samples, std::size_t count) {
        mix.insert(mix.end(), samples, samples + count);
    });
    std::vector<std::uint8_t> wav = sndrender::tracks_wav(loud, {}, rate, 0, frames);
    std::vector<std::vector<double>> tracks;
    for (int k = 1; k <= 4; k++)
        tracks.push_back(track_of(wav, k));
    ASSERT_EQ(mix.size(), static_cast<std::size_t>(frames));
    int loudest = 0;
    std::int64_t unlike = 0;
    for (std::size_t f = 0; f < mix.size(); f++) {
        double sum = tracks[0][f] + tracks[1][f] + tracks[2][f] + tracks[3][f];
        unlike += sum != mix[f];
        loudest = std::max(loudest, std::abs(int{mix[f]}));
    }
    EXPECT_EQ(unlike, 0);
    EXPECT_LT(loudest, 32767);
    EXPECT_GT(loudest, 27000) << "no softer than the rule asks";
}

TEST(TrackRender, PiecesAgainstOneEmulatorPlayingTheWhole)
{
    // Seven minutes of notes on every channel, each after a rest, each
    // channel played in pieces and by one emulator from the start: the
    // first piece is the same samples at the gain; past the join, each note
    // starts at the same frame and sounds at the same pitch and level, its
    // phase the new emulator's own.
    sound_object held{};
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 14; i++) {
            auto count = static_cast<std::uint16_t>(120 + 150 * k + 37 * i);
            held[static_cast<std::size_t>(k)].notes.insert(
                held[static_cast<std::size_t>(k)].notes.end(),
                {{30, count, 15, false}, {1770, count, static_cast<std::uint8_t>(i % 8), false}});
        }
    for (int i = 0; i < 14; i++)
        held[3].notes.insert(held[3].notes.end(), {{30, 0, 15, false},
                                                   {1770, static_cast<std::uint16_t>(i % 4), 2, i % 3 == 0}});
    constexpr int rate = studio_rate;
    std::int64_t frames = sndrender::wav_frames(sndrender::sound_ticks(held), rate);
    std::int64_t join = sndrender::piece_frames(rate);
    for (int k = 1; k <= 4; k++) {
        SCOPED_TRACE("channel " + std::to_string(k));
        sndrender::vgm_options options;
        options.channels = 1u << (k - 1);
        options.zero = sndrender::zero_count::as_1023;
        options.grid = sndrender::played_grid(rate);
        std::vector<std::int16_t> whole(static_cast<std::size_t>(frames));
        sndrender::log_player(sndrender::vgm_write(held, options), rate).play(whole.data(), whole.size());
        std::vector<double> pieces = track_of(sndrender::tracks_wav(held, {}, rate, 0, frames), k);

        std::int64_t off = 0;
        for (std::int64_t f = 0; f < join; f++)
            off += std::abs(pieces[static_cast<std::size_t>(f)] - whole[static_cast<std::size_t>(f)] * 0.625) > 0.5;
        EXPECT_EQ(off, 0) << "of the first piece's frames";

        std::vector<double> one(whole.begin(), whole.end());
        // The first frame at a quarter of the loudest: within the step the
        // attenuation's write makes, whatever the tone's phase.
        auto onset = [](const std::vector<double>& s, std::size_t from, std::size_t to) {
            double quarter = peak(s, from, to) / 4;
            return std::find_if(s.begin() + static_cast<long>(from), s.end(),
                                [&](double v) { return std::abs(v) >= quarter; }) -
                   s.begin();
        };
        for (std::int64_t i = 0; i < 14; i++) {
            auto start = static_cast<std::size_t>(sndrender::wav_frames(1800 * i + 30, rate));
            auto end = static_cast<std::size_t>(sndrender::wav_frames(1800 * (i + 1), rate));
            if (static_cast<std::int64_t>(start) < join)
                continue;
            SCOPED_TRACE("note " + std::to_string(i + 1));
            std::size_t first = start - 1000, heard = start + 2000;
            EXPECT_NEAR(onset(pieces, first, start + 4000), onset(one, first, start + 4000), 1);
            double pitch = crossing_pitch(one, rate, heard, end);
            EXPECT_NEAR(crossing_pitch(pieces, rate, heard, end), pitch, pitch * 0.0005);
            EXPECT_NEAR(rms(pieces, heard, end), 0.625 * rms(one, heard, end), 0.625 * rms(one, heard, end) * 0.01);
        }
    }
}

}  // namespace
