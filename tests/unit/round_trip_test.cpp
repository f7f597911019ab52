// Scripts and objects through the compiler and the decompiler and back,
// in-process, on generated cases with a fixed seed.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "lib/bytes.h"
#include "sndpack/object_write.h"
#include "sndpack/script_read.h"
#include "sndunpack/script_write.h"
#include "sound/object_read.h"

namespace {

using bytes = std::vector<std::uint8_t>;

// Compiles quietly: the blank lines between decompiled channels draw the
// reader's notices.
bytes compile(std::string script)
{
    // The stream reads straight from the string's buffer. The script is taken by value, so the
    // buffer is this function's own and lasts until the stream is closed.
    std::FILE* scr = ::fmemopen(script.data(), script.size(), "r");
    testing::internal::CaptureStdout();
    song_ptr song;
    try {
        song = sndpack::script_read(scr);
    } catch (...) {
        std::fclose(scr);
        // Taking the captured text both ends the capture and puts the reader's message into the
        // failure. The empty result returned after it is not a compiled object.
        ADD_FAILURE() << testing::internal::GetCapturedStdout();
        return {};
    }
    testing::internal::GetCapturedStdout();
    std::fclose(scr);
    return sndpack::object_write(song.get()).bytes;
}

std::string decompile(const bytes& object) { return sndunpack::script_write(sound::object_read(object)); }

struct generator {
    // The fixed seed repeats the same cases on each run with the same standard library, so a
    // failing script can be had again. Adding or removing a draw shifts the cases after it.
    std::mt19937 random{20261222};

    // Both ends are included, so between(0, 3) can give all four noise settings.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    bool chance(int percent) { return between(1, 100) <= percent; }

    // ", attenuation, duration" and the line end.
    std::string note_tail()
    {
        // The duration stops at 65534, since 65535 would read as the end of a channel in the
        // object.
        return ", " + std::to_string(between(0, 15)) + ", " + std::to_string(between(0, 65534)) + "\n";
    }

    std::string tone_channel()
    {
        std::string text = "tone\n";
        int notes = chance(25) ? 0 : between(1, 12);
        bool hertz = false;
        for (int i = 0; i < notes; i++) {
            // The first note must name its type, as there is none to carry over. Later ones name
            // it about three times in ten, and otherwise hertz keeps the last choice so the value
            // is written in the matching unit.
            if (i == 0 || chance(30)) {
                hertz = chance(50);
                text += hertz ? "f, " : "a, ";
            }
            if (hertz) {
                char value[32];
                // The range keeps the count within its ten bits: 110 Hz is a count of about 1017,
                // below 1023, and 8000 Hz one of about 14.
                std::snprintf(value, sizeof value, "%.2f", std::uniform_real_distribution<double>(110.0, 8000.0)(random));
                text += value + note_tail();
            } else {
                text += std::to_string(between(0, 1023)) + note_tail();
            }
        }
        return text;
    }

    std::string noise_channel()
    {
        std::string text = "noise\n";
        int notes = between(0, 10);
        for (int i = 0; i < notes; i++) {
            bool typed = i == 0 || chance(40);
            text += (typed ? (chance(50) ? "w, " : "p, ") : "") + std::to_string(between(0, 3)) + note_tail();
        }
        return text;
    }

    std::string script()
    {
        std::string text = "# generated\n";
        int tones = between(1, 3);
        bool noise = chance(60);
        // The noise may come before any tone or after the last, which is why the loop below runs
        // one step past the tones. With two tones and noise_at 2, both tones are written first.
        // Three tones are the most a script gets here, as a fourth would have no channel.
        int noise_at = between(0, tones);
        for (int t = 0; t <= tones; t++) {
            if (noise && t == noise_at)
                text += noise_channel();
            if (t < tones)
                text += tone_channel();
        }
        return text;
    }

    // An object laid out as the compiler lays it out, register bits included.
    bytes object()
    {
        bytes data(8);
        for (int k = 1; k <= 4; k++) {
            // The size so far is where this channel starts. The first is at 8, just past the
            // header, and ten notes a channel at most keep each start far below 16 bits.
            u16_write(&data[2 * (k - 1)], static_cast<unsigned>(data.size()));
            int notes = chance(30) ? 0 : between(1, 10);
            for (int i = 0; i < notes; i++) {
                unsigned duration = static_cast<unsigned>(between(0, 65534));
                data.push_back(static_cast<std::uint8_t>(duration));
                data.push_back(static_cast<std::uint8_t>(duration >> 8));
                // Gives 0x00, 0x20, 0x40 and 0x60. On channel 2 a count of 0x2A5 becomes 0x2A and
                // 0x80 + 0x20 + 5 = 0xA5.
                unsigned channel_bits = static_cast<unsigned>(k - 1) << 5;
                if (k < 4) {
                    unsigned count = static_cast<unsigned>(between(0, 1023));
                    data.push_back(static_cast<std::uint8_t>(count >> 4));
                    data.push_back(static_cast<std::uint8_t>(0x80 | channel_bits | (count & 0x0F)));
                } else {
                    data.push_back(0);
                    data.push_back(static_cast<std::uint8_t>(0xE0 | (chance(50) ? 0x04 : 0) | between(0, 3)));
                }
                data.push_back(static_cast<std::uint8_t>(0x90 | channel_bits | between(0, 15)));
            }
            data.push_back(0xFF);
            data.push_back(0xFF);
        }
        return data;
    }
};

class RoundTrip : public testing::Test {
protected:
    // googletest builds a new fixture for each test, so both start from the same seed and neither
    // depends on the order they run in.
    generator gen;
};

TEST_F(RoundTrip, ScriptsCompileDecompileAndCompileToTheSameBytes)
{
    for (int i = 0; i < 400; i++) {
        std::string script = gen.script();
        bytes object = compile(script);
        // Objects are compared, not scripts: one object can come from many scripts, with a pitch
        // in hertz or as a count, and a type named or carried over.
        ASSERT_EQ(compile(decompile(object)), object) << script;
    }
}

TEST_F(RoundTrip, ObjectsDecompileToScriptsThatCompileBack)
{
    for (int i = 0; i < 400; i++) {
        bytes object = gen.object();
        std::string script = decompile(object);
        // Starting from the object shows that the script text loses nothing: a bit dropped on the
        // way to text would be missing from the bytes compiled again.
        ASSERT_EQ(compile(script), object) << script;
    }
}

}  // namespace
