// sndstudio's samples for a page that mixes them itself: /api/pcm's four
// tracks against sndrender's render of the same sound, its spans against
// the whole, and /api/shape against the attenuation sndrender -a writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/cli/studio_client.h"
#include "tests/support/files.h"
#include "tests/support/tool.h"
#include "tests/support/vgm_ticks.h"

namespace {

using nlohmann::json;
using namespace studio_test;

// A tick is a sixtieth of a second, 44,100 / 735 = 60. Tick t of four interleaved tracks therefore
// starts at sample 4 * 735 * t.
constexpr int frames_per_tick = 735;  // at 44,100 Hz
// A track off by less than one unit leaves the sum of four off by less than 4.
constexpr int mix_tolerance = 4;      // of 32,767: the tracks each rounded to 16 bits

json tone(int ticks, int count, int att) { return {{"ticks", ticks}, {"count", count}, {"att", att}}; }
json noise(int ticks, bool white, int rate, int att)
{
    return {{"ticks", ticks}, {"white", white}, {"rate", rate}, {"att", att}};
}
// Takes the notes of channels 1 to 4, the fourth being noise. A channel without notes is passed as
// json::array(), because {} would make a null.
json sound_of(json one, json two, json three, json four)
{
    return {{"channels", {std::move(one), std::move(two), std::move(three), std::move(four)}}};
}

struct built {
    std::string label;
    json sound;
};

// A sound of every kind the chip plays: tones (a note of no ticks among
// them), white and periodic noise, and the noise on tone 3's pitch, tone 3
// heard and silent.
const std::vector<built> sounds = {
    {"tones and white noise",
     sound_of({tone(30, 254, 0), tone(20, 300, 4), tone(0, 500, 2), tone(25, 190, 8)},
              {tone(40, 127, 2), tone(35, 400, 10)}, {tone(50, 600, 6)},
              {noise(30, true, 1, 0), noise(30, true, 0, 5)})},
    {"periodic noise", sound_of({tone(60, 254, 3)}, json::array(), json::array(),
                                {noise(45, false, 2, 0), noise(20, false, 1, 3)})},
    {"the noise on tone 3's pitch",
     sound_of(json::array(), json::array(), {tone(20, 100, 0), tone(30, 350, 15), tone(25, 80, 4)},
              {noise(40, true, 3, 0), noise(35, false, 3, 2)})},
    {"the noise on the pitch of a silent tone 3",
     sound_of(json::array(), json::array(), {tone(40, 200, 15), tone(35, 90, 15)}, {noise(75, true, 3, 1)})},
    // 1:56.7, past the minute the studio renders at a time.
    {"longer than a minute", sound_of({tone(3590, 254, 0), tone(20, 300, 4), tone(3390, 190, 2)},
                                      {tone(7000, 400, 6)}, json::array(), {noise(3605, true, 3, 1)})},
};

// The interpreters the tracks are played as, and sndrender's options for each.
struct played_as {
    // The value of as= in the studio's query, which also labels a failure.
    std::string as;
    // Put after -i and -o on sndrender's command line; empty for the sound as written.
    std::vector<std::string> options;
};
const std::vector<played_as> players = {
    {"written", {}}, {"2.917", {"-a", "2.917"}}, {"3.002.149", {"-a", "3.002.149"}}, {"pc", {"-a", "pc"}}};

// A studio of a game, and the sound in dir as the object the studio packs.
struct bench {
    // Declared before s and so destroyed after it: the studio goes before the folder it works in.
    temp_dir dir;
    // A pointer, since the studio can start only in the constructor's body, once the game is laid.
    std::unique_ptr<studio> s;

    bench()
    {
        game_lay(dir);
        s = std::make_unique<studio>(dir);
    }
    void object_write(const json& sound, const std::string& name)
    {
        // Packing goes through the studio, so sndrender later reads an object made from the very
        // JSON that is sent to /api/pcm and /api/shape. The function is void because ASSERT_EQ
        // returns from it; the helpers that give a value use EXPECT_EQ.
        httplib::Result aso = s->send("POST", "/api/export?kind=aso", sound.dump());
        ASSERT_EQ(aso->status, 200) << aso->body;
        file_write(dir / name, aso->body);
    }
    // sndrender's output of the object at name, with options.
    std::string rendered(const std::string& name, const std::string& output, std::vector<std::string> options)
    {
        std::vector<std::string> args = {"-i", name, "-o", output};
        args.insert(args.end(), options.begin(), options.end());
        // Run in dir, so name and output are plain file names there. A later call with the same
        // output replaces the file, which is why its bytes are returned at once.
        tool_result r = tool_run(SNDRENDER, args, dir.path().string());
        EXPECT_EQ(r.status, 0) << r.out;
        return file_read(dir / output);
    }
    wav_pcm pcm(const json& sound, const std::string& query)
    {
        httplib::Result r = s->send("POST", "/api/pcm?" + query, sound.dump());
        EXPECT_EQ(r->status, 200) << r->body;
        EXPECT_EQ(r->get_header_value("Content-Type"), "audio/wav");
        // The format is checked here for each caller, as their index arithmetic relies on four
        // interleaved channels at 44,100 Hz.
        wav_pcm got = wav_of(r->body);
        EXPECT_EQ(got.channels, 4);
        EXPECT_EQ(got.rate, 44100);
        return got;
    }
};

TEST(SndstudioPcm, EachTrackIsItsChannelAloneAndTheirSumIsSndrendersRender)
{
    bench b;
    for (const built& sound : sounds) {
        b.object_write(sound.sound, "s.aso");
        for (const played_as& p : players) {
            SCOPED_TRACE(sound.label + ", as " + p.as);
            wav_pcm tracks = b.pcm(sound.sound, "as=" + p.as);
            std::vector<std::string> options = p.options;
            // The studio's samples come at 44,100 Hz, so sndrender is held to the same rate and
            // frame f is the same moment in both.
            options.insert(options.end(), {"-r", "44100"});
            const std::vector<std::int16_t> mix = wav_of(b.rendered("s.aso", "all.wav", options)).samples;
            // Four samples for each frame of the mix. It is an ASSERT because the loops below
            // index tracks by the mix's length.
            ASSERT_EQ(tracks.samples.size(), 4 * mix.size());
            int worst = 0;
            for (std::size_t f = 0; f < mix.size(); f++) {
                const std::int16_t* frame = &tracks.samples[4 * f];
                // The four samples are added as int, where they can reach 4 * 32,767 = 131,068.
                // The mix holds 16 bits, so the sum is limited to that range before the two are
                // compared.
                int sum = std::clamp(frame[0] + frame[1] + frame[2] + frame[3], -32768, 32767);
                worst = std::max(worst, std::abs(sum - mix[f]));
            }
            // Checked once on the largest difference, not in the loop, so a bad track gives one
            // failure and not one for each frame.
            EXPECT_LE(worst, mix_tolerance);
            for (int k = 1; k <= 4; k++) {
                std::vector<std::string> alone = options;
                // Channels are numbered from 1 for sndrender but from 0 within a frame: channel 3
                // of frame 10 is sample 4 * 10 + 2 = 42.
                alone.insert(alone.end(), {"-c", std::to_string(k)});
                const std::vector<std::int16_t> channel = wav_of(b.rendered("s.aso", "alone.wav", alone)).samples;
                std::vector<std::int16_t> track;
                for (std::size_t f = 0; f < mix.size(); f++)
                    track.push_back(tracks.samples[4 * f + static_cast<std::size_t>(k - 1)]);
                // A single channel has to match exactly; the tolerance is for the sum alone.
                EXPECT_EQ(track, channel) << "channel " << k;
            }
        }
    }
}

// A span has to equal the same stretch cut from the whole, so a render that began afresh at its
// first tick, with the notes and fades before it forgotten, would fail.
TEST(SndstudioPcm, ASpanIsThoseFramesOfTheWhole)
{
    struct span {
        std::string query;
        int from, to;  // ticks
    };
    const json& sound = sounds[0].sound;  // 75 ticks
    // Without ticks a span runs to the end, from 50 to 75, and without from it starts at 0. The
    // first case begins one tick into channel 1's second note, which starts at tick 30. No ticks,
    // or a start at the very end, give an empty span and no error.
    const std::vector<span> cases = {
        {"from=31&ticks=29", 31, 60}, {"from=50", 50, 75}, {"ticks=17", 0, 17},
        {"from=0&ticks=75", 0, 75},   {"from=40&ticks=0", 40, 40}, {"from=75", 75, 75},
    };
    bench b;
    for (const std::string as : {"written", "3.002.149"}) {
        const std::vector<std::int16_t> whole = b.pcm(sound, "as=" + as).samples;
        // 4 * 75 * 735 = 220,500 samples. The slices below are taken from this vector, so its
        // length is settled first.
        ASSERT_EQ(whole.size(), 4u * 75 * frames_per_tick);
        for (const span& c : cases) {
            SCOPED_TRACE(as + ": " + c.query);
            // From tick 31 to 60 this is samples 91,140 up to 176,400.
            std::vector<std::int16_t> expected(whole.begin() + 4 * frames_per_tick * c.from,
                                               whole.begin() + 4 * frames_per_tick * c.to);
            EXPECT_EQ(b.pcm(sound, "as=" + as + "&" + c.query).samples, expected);
        }
    }
    // Across the end of a minute, the tracks of the whole.
    const json& longer = sounds.back().sound;
    // The whole is 7,000 ticks. The span runs from 3,550 to 3,651, over the minute at tick 3,600,
    // and takes in channel 1's changes of note at 3,590 and 3,610 and the end of the noise at
    // 3,605.
    const std::vector<std::int16_t> whole = b.pcm(longer, "as=2.917").samples;
    ASSERT_EQ(whole.size(), 4u * 7000 * frames_per_tick);
    EXPECT_EQ(b.pcm(longer, "as=2.917&from=3550&ticks=101").samples,
              std::vector<std::int16_t>(whole.begin() + 4 * frames_per_tick * 3550,
                                        whole.begin() + 4 * frames_per_tick * 3651));
}

TEST(SndstudioPcm, RefusesASpanThatIsNoWholeNumberOrPassesTheEndOrTheBound)
{
    // 262,136 ticks: 1:12:49, past the studio's 60 minutes.
    const json long_sound = sound_of({tone(65534, 254, 0), tone(65534, 300, 0), tone(65534, 254, 0),
                                      tone(65534, 190, 0)},
                                     json::array(), json::array(), json::array());
    struct refused {
        std::string query;
        // A reference, so that the long sound is not copied into each case; both sounds outlive
        // the list.
        const json& sound;
        int status;
        std::string error;
    };
    const json& short_sound = sounds[0].sound;  // 75 ticks
    const std::string bound = "; the studio renders at most 60:00 (sndrender renders any length)";
    // Signs, fractions, an empty value and a number too large for 64 bits are all refused as no
    // whole number. A start past the end is reported with ticks=0 when none were given. The last
    // span is 216,060 ticks, 3,601 seconds, and ends at 217,060, inside the sound, so it is its
    // length that is refused.
    const std::vector<refused> cases = {
        {"from=abc", short_sound, 400, "from=abc: a span is a whole number of ticks"},
        {"ticks=-1", short_sound, 400, "ticks=-1: a span is a whole number of ticks"},
        {"from=1.5&ticks=2", short_sound, 400, "from=1.5: a span is a whole number of ticks"},
        {"from=&ticks=2", short_sound, 400, "from=: a span is a whole number of ticks"},
        {"ticks=+3", short_sound, 400, "ticks=+3: a span is a whole number of ticks"},
        {"from=75&ticks=1", short_sound, 400, "from=75&ticks=1 passes the sound's end: it plays 75 ticks"},
        {"from=76", short_sound, 400, "from=76&ticks=0 passes the sound's end: it plays 75 ticks"},
        {"ticks=99999999999999999999", short_sound, 400,
         "ticks=99999999999999999999: a span is a whole number of ticks"},
        {"as=4.0", short_sound, 400, "as=4.0: hear as written, as pc, or as an interpreter's version (2.917, 3.002.149)"},
        {"as=written", long_sound, 413, "the sound plays 1:12:49" + bound},
        {"from=1000&ticks=216060", long_sound, 413, "the span plays 1:00:01" + bound},
    };
    bench b;
    for (const refused& c : cases) {
        SCOPED_TRACE(c.query);
        // Sent directly, since pcm() expects a 200 and a WAV.
        httplib::Result r = b.s->send("POST", "/api/pcm?" + c.query, c.sound.dump());
        ASSERT_EQ(r->status, c.status);
        EXPECT_EQ(json::parse(r->body)["error"], c.error);
    }
    // A span within the bound of a sound past it plays: the last second.
    wav_pcm last = b.pcm(long_sound, "from=262076&ticks=60");
    // The span ends with the sound, 262,076 + 60 = 262,136, and holds 4 * 60 * 735 = 176,400
    // samples.
    EXPECT_EQ(last.samples.size(), 4u * 60 * frames_per_tick);
    // Not all of them are zero: silence of the right length would pass the check of the size.
    EXPECT_NE(std::count(last.samples.begin(), last.samples.end(), 0), static_cast<long>(last.samples.size()));
}

// Rebuilds each channel's attenuation tick by tick from the runs of /api/shape, pairs of a first
// tick and an attenuation, and compares it with what sndrender wrote to a VGM file.
TEST(SndstudioShape, EachChannelsRunsAreTheAttenuationSndrenderWritesTickByTick)
{
    // A loud note fades to its floor, a soft one to silence; the channels end
    // apart, one holds nothing.
    const json fading = sound_of({tone(100, 254, 0), tone(0, 300, 0), tone(30, 190, 2)}, {tone(70, 254, 5)},
                                 json::array(), {noise(20, true, 2, 0), noise(25, false, 3, 15), noise(10, true, 1, 9)});
    std::vector<built> cases = sounds;
    cases.push_back({"fades, a note of no ticks, an empty channel", fading});
    std::vector<played_as> shapings = players;
    // An interpreter checked for its shape only; the tests of the samples leave it out.
    shapings.push_back({"2.440", {"-a", "2.440"}});
    bench b;
    for (const built& sound : cases) {
        b.object_write(sound.sound, "s.aso");
        for (const played_as& p : shapings) {
            SCOPED_TRACE(sound.label + ", as " + p.as);
            httplib::Result r = b.s->send("POST", "/api/shape?as=" + p.as, sound.sound.dump());
            ASSERT_EQ(r->status, 200) << r->body;
            const json channels = json::parse(r->body)["channels"];
            ASSERT_EQ(channels.size(), 4u);
            const auto written = vgm_ticks_read(b.rendered("s.aso", "s.vgm", p.options)).attenuation;
            for (std::size_t k = 0; k < 4; k++) {
                SCOPED_TRACE("channel " + std::to_string(k + 1));
                // The last run carries no end of its own, so the channel's length is added up from
                // its notes. Channel 1 of the fading sound gives 100 + 0 + 30 = 130.
                int end = 0;  // ticks
                for (const json& note : sound.sound["channels"][k])
                    end += note["ticks"].get<int>();
                const json& runs = channels[k];
                // Attenuation 15 is silence, which is what a channel holds after its last note and
                // throughout when it has none. The length is that of sndrender's own list, which
                // may outlast the channel.
                std::vector<int> played(written[k].size(), 15);
                for (std::size_t i = 0; i < runs.size(); i++) {
                    int from = runs[i][0], att = runs[i][1];
                    // A run lasts until the next one starts, the last until the channel's end.
                    int to = i + 1 < runs.size() ? runs[i + 1][0].get<int>() : end;
                    // Runs are in order and none is empty, so a note of no ticks makes no run. It
                    // is an ASSERT because the fill below needs a range that goes forwards.
                    ASSERT_LT(from, to);
                    // Neighbouring runs differ, or they would have been one run.
                    if (i > 0) {
                        EXPECT_NE(att, runs[i - 1][1]) << "runs " << i - 1 << " and " << i << " alike";
                    }
                    std::fill(played.begin() + from, played.begin() + to, att);
                }
                // The first run starts with the sound, leaving no gap before it.
                EXPECT_EQ(runs.empty() ? 0 : runs[0][0].get<int>(), 0);
                // A channel has runs exactly when it has ticks.
                EXPECT_EQ(runs.empty(), end == 0);
                EXPECT_EQ(played, written[k]);
            }
        }
    }
}

}  // namespace
