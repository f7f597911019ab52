// sndrender's timing and its channels: a note sounds at its tick's sample
// at every rate, in every audio kind (the lossy ones read back by Debian's
// decoders), and a channel played alone sounds as it does among the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/audio.h"
#include "tests/support/files.h"
#include "tests/support/tool.h"

namespace {

// A 16-bit PCM WAV file read a window at a time (a render of minutes at
// 192 kHz is large): its chunks walked to the data, as decoders may write
// more than the 44-byte header.
class wav_file {
public:
    explicit wav_file(const std::string& path) : in_(path, std::ios::binary)
    {
        for (std::streamoff at = 12;;) {
            in_.seekg(at);
            std::string id = read_text(4);
            std::uint32_t size = read_u32();
            if (!in_)
                break;
            if (id == "fmt ") {
                in_.seekg(at + 10);
                channels_ = read_u16();
                rate_ = static_cast<int>(read_u32());
            } else if (id == "data") {
                data_ = at + 8;
                return;
            }
            at += 8 + size + (size & 1);
        }
        ADD_FAILURE() << path << " has no data chunk";
    }

    int rate() const { return rate_; }

    // Frames [from, from + count) of the first channel; fewer at the end.
    std::vector<int> frames(std::int64_t from, std::int64_t count)
    {
        auto step = static_cast<std::size_t>(2 * channels_);  // bytes a frame
        std::vector<char> bytes(static_cast<std::size_t>(count) * step);
        in_.clear();
        in_.seekg(data_ + from * static_cast<std::streamoff>(step));
        in_.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::vector<int> out;
        for (std::size_t i = 0; i + 1 < static_cast<std::size_t>(in_.gcount()); i += step)
            out.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                    static_cast<unsigned char>(bytes[i + 1]) << 8));
        return out;
    }

    // The first frame within 2 s of frame at whose magnitude reaches half
    // the loudest there: where a note that starts after silence sounds.
    std::int64_t onset_near(double at)
    {
        std::int64_t from = std::max<std::int64_t>(0, static_cast<std::int64_t>(at) - 2 * rate_);
        std::vector<int> window = frames(from, 4 * rate_);
        int loudest = 0;
        for (int s : window)
            loudest = std::max(loudest, std::abs(s));
        auto first = std::find_if(window.begin(), window.end(), [&](int s) { return 2 * std::abs(s) >= loudest; });
        return from + (first - window.begin());
    }

private:
    std::string read_text(int n)
    {
        std::string s(static_cast<std::size_t>(n), '\0');
        in_.read(s.data(), n);
        return s;
    }
    int read_u16()
    {
        unsigned char b[2] = {};
        in_.read(reinterpret_cast<char*>(b), 2);
        return b[0] | b[1] << 8;
    }
    std::uint32_t read_u32()
    {
        std::uint32_t low = static_cast<std::uint32_t>(read_u16());
        return low | static_cast<std::uint32_t>(read_u16()) << 16;
    }

    std::ifstream in_;
    int channels_ = 1;
    int rate_ = 0;
    std::streamoff data_ = 0;
};

TEST(SndrenderGrid, ALateNoteStartsOnItsTicksSample)
{
    // A mark at tick 1, then after a rest a note at tick 20,000 (5:33 in).
    const std::string script = "tone\na, 254, 15, 1\n254, 0, 30\n254, 15, 19969\n254, 0, 60\n";
    constexpr int mark_tick = 1, late_tick = 20000;
    struct decoded {
        std::string ending;
        std::vector<int> rates;
        std::vector<std::string> decoder;  // {"/usr/bin/opusdec", ...}: "in" stands for the file; none for a WAV
    };
    const std::vector<decoded> cases = {
        {".wav", {8000, 11025, 22050, 44100, 48000, 96000, 192000}, {}},
        {".opus", {8000, 12000, 16000, 24000, 48000}, {"/usr/bin/opusdec", "--quiet", "in", "out.wav"}},
        {".mp3", {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000},
         {"/usr/bin/mpg123", "-q", "-w", "out.wav", "in"}},
        {".ogg", {44100}, {"/usr/bin/oggdec", "-Q", "-o", "out.wav", "in"}},
    };
    for (const auto& c : cases)
        for (int rate : c.rates) {
            SCOPED_TRACE(c.ending + " at " + std::to_string(rate));
            temp_dir dir;
            file_write(dir / "s.ass", script);
            std::string output = "s" + c.ending;
            tool_result r = tool_run(SNDRENDER, {"-i", "s.ass", "-o", output, "-r", std::to_string(rate)},
                                     dir.path().string());
            ASSERT_EQ(r.status, 0) << r.out;
            if (!c.decoder.empty()) {
                tool_result d = decoder_run(c.decoder, output, dir.path().string());
                ASSERT_EQ(d.status, 0) << d.out << d.err;
                output = "out.wav";
            }
            wav_file wav(dir / output);
            ASSERT_EQ(wav.rate(), rate);
            auto frame_of = [rate](int tick) { return static_cast<double>(tick) * rate / 60; };
            auto ms = [rate](double frames) { return 1000 * frames / rate; };
            double mark = static_cast<double>(wav.onset_near(frame_of(mark_tick))) - frame_of(mark_tick);
            double late = static_cast<double>(wav.onset_near(frame_of(late_tick))) - frame_of(late_tick);
            // A decoder may keep the codec's delay: the mark in the same file measures it.
            double delay = 0;
            if (c.decoder.empty())
                EXPECT_LE(std::abs(ms(mark)), 1.0) << "the mark is " << ms(mark) << " ms off";
            else
                delay = mark;
            EXPECT_LE(std::abs(ms(late - delay)), 1.0)
                << "the late note is " << ms(late) << " ms off, the codec's delay " << ms(delay) << " ms";
        }
}

// A script whose noise plays setting 3 (at tone 3's frequency, which
// changes under it) among other settings; the tone channels not in keep
// (digits) at attenuation 15, their counts kept.
std::string noise_on_tone3(const std::string& keep = "1234")
{
    const std::vector<std::vector<std::string>> tones = {
        {"254, 2, 40", "190, 4, 40"},
        {"127, 5, 50", "300, 6, 30"},
        {"100, 4, 20", "300, 6, 20", "0, 5, 20", "700, 3, 20"},
    };
    std::string script;
    for (std::size_t k = 0; k < tones.size(); k++) {
        bool kept = keep.find(static_cast<char>('1' + k)) != std::string::npos;
        script += "tone\n";
        for (std::size_t i = 0; i < tones[k].size(); i++) {
            std::string note = tones[k][i];
            if (!kept)
                note = note.substr(0, note.find(',')) + ", 15" + note.substr(note.rfind(','));
            script += (i == 0 ? "a, " : "") + note + "\n";
        }
    }
    return script + "noise\nw, 3, 2, 30\np, 3, 0, 30\nw, 1, 4, 20\nw, 3, 0, 20\n";
}

TEST(SndrenderGrid, AChannelAloneSoundsAsAmongTheOthers)
{
    struct alone {
        std::string channels;           // -c
        std::vector<std::string> as;    // -a, or none
    };
    const std::vector<alone> cases = {
        {"4", {}}, {"14", {}}, {"124", {}}, {"24", {}}, {"4", {"-a", "3.002.149"}}, {"14", {"-a", "2.917"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("-c " + c.channels + args_label(c.as));
        temp_dir dir;
        file_write(dir / "s.ass", noise_on_tone3());
        file_write(dir / "silenced.ass", noise_on_tone3(c.channels));
        std::vector<std::string> alone = {"-i", "s.ass", "-o", "alone.wav", "-c", c.channels};
        std::vector<std::string> among = {"-i", "silenced.ass", "-o", "among.wav"};
        alone.insert(alone.end(), c.as.begin(), c.as.end());
        among.insert(among.end(), c.as.begin(), c.as.end());
        ASSERT_EQ(tool_run(SNDRENDER, alone, dir.path().string()).status, 0);
        ASSERT_EQ(tool_run(SNDRENDER, among, dir.path().string()).status, 0);
        EXPECT_TRUE(file_read(dir / "alone.wav") == file_read(dir / "among.wav"));
    }

    // The VGM file of the noise alone writes tone 3's frequency at each of
    // its four notes, and never lets tone 3 sound.
    temp_dir dir;
    file_write(dir / "s.ass", noise_on_tone3());
    ASSERT_EQ(tool_run(SNDRENDER, {"-i", "s.ass", "-o", "s.vgm", "-c", "4"}, dir.path().string()).status, 0);
    std::string vgm = file_read(dir / "s.vgm");
    int latches = 0;
    std::string volumes;
    for (std::size_t at = 0x40; at < vgm.size() && vgm[at] != '\x66';) {
        auto command = static_cast<unsigned char>(vgm[at]);
        if (command == 0x50) {
            auto value = static_cast<unsigned char>(vgm[at + 1]);
            if ((value & 0xF0) == 0xC0)  // 1 10 0 dddd: tone 3's frequency
                latches++;
            if ((value & 0xF0) == 0xD0)  // 1 10 1 aaaa: tone 3's attenuation
                volumes += std::to_string(value & 0x0F) + " ";
        }
        at += command == 0x50 ? 2 : command == 0x61 ? 3 : 1;
    }
    EXPECT_EQ(latches, 4);
    EXPECT_EQ(volumes, "15 ");  // silenced at power-up and no more
}

TEST(SndrenderGrid, ASoundPastWhatOneEmulatorPlaysIsRenderedWhole)
{
    // 786,408 ticks (3:38:27), at 44,100 Hz 578,009,880 frames, past the
    // 2^29 that libgme plays of one log, and so in 44 pieces of 5 minutes:
    // eleven notes of 65,534 ticks, a rest, and a last note at tick 740,874,
    // frame 544,542,390.  Tone 1 alone, so that one emulator plays it.
    struct note {
        int count, attenuation, ticks;
    };
    std::vector<note> notes;
    for (int i = 0; i < 11; i++)
        notes.push_back({200 + 61 * i, i % 3, 65534});
    notes.push_back({300, 15, 20000});
    notes.push_back({254, 0, 45534});
    std::string object("\x08\x00\x4B\x00\x4D\x00\x4F\x00", 8);  // tone 1's 13 notes, then four end marks
    for (const note& n : notes)
        object += std::string{static_cast<char>(n.ticks & 0xFF), static_cast<char>(n.ticks >> 8),
                              static_cast<char>(n.count >> 4), static_cast<char>(0x80 | (n.count & 0x0F)),
                              static_cast<char>(0x90 | n.attenuation)};
    object += std::string(8, '\xFF');
    temp_dir dir;
    file_write(dir / "long.aso", object);
    tool_result r = tool_run(SNDRENDER, {"-i", "long.aso", "-o", "long.wav"}, dir.path().string());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");

    constexpr int rate = 44100, frames_per_tick = rate / 60;
    wav_file wav(dir / "long.wav");
    EXPECT_EQ(std::filesystem::file_size(dir / "long.wav"), 44 + 2 * std::uintmax_t{786408} * frames_per_tick);
    std::int64_t start = 0;  // ticks
    for (const note& n : notes) {
        SCOPED_TRACE("the note at tick " + std::to_string(start));
        std::vector<int> middle = wav.frames((start + n.ticks / 2) * frames_per_tick, rate);
        std::vector<double> samples(middle.begin(), middle.end());
        if (n.attenuation < 15) {
            double hertz = 111860.0 / n.count;
            EXPECT_NEAR(crossing_pitch(samples, rate, 0, samples.size()), hertz, hertz * 0.003);
        } else {
            EXPECT_TRUE(std::all_of(middle.begin(), middle.end(), [](int v) { return std::abs(v) < 100; }));
        }
        start += n.ticks;
    }
    EXPECT_LE(std::abs(wav.onset_near(740874.0 * frames_per_tick) - 740874.0 * frames_per_tick), rate / 1000);
    std::vector<int> last = wav.frames(786408 * frames_per_tick - frames_per_tick, frames_per_tick);
    EXPECT_TRUE(std::any_of(last.begin(), last.end(), [](int v) { return std::abs(v) > 3000; }))
        << "sounding to its end";
}

}  // namespace
