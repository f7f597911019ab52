// The studio's sound as ScummVM plays it: the whole sound's audio, from a
// ScummVM run kept until the sound changes, and what is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "tests/cli/studio_client.h"
#include "tests/support/files.h"
#include "tests/support/scummvm.h"

namespace {

using nlohmann::json;
using namespace studio_test;

// A sound as the studio's JSON: four channels, the first with one note of the given count, the
// others empty. Varying count is enough to make a different sound, while equal counts give the
// same request body.
json chord(int count)
{
    // The outer braces make an array of one note, since a channel is a list of notes even when it
    // holds one.
    json one = {{{"ticks", 40}, {"count", count}, {"att", 2}}};
    return {{"channels", {one, json::array(), json::array(), json::array()}}};
}

// A studio of a script file whose ScummVM is a script that notes each run
// in runs.txt, then runs ScummVM.
struct counted_studio {
    // Declared before s, so destroyed after it: the studio is ended before its working folder's
    // temp_dir goes.
    temp_dir dir;
    std::unique_ptr<studio> s;

    // A program that is not empty takes the counting script's place in AGISND_SCUMMVM; nothing
    // then writes runs.txt, and runs() stays 0.
    explicit counted_studio(const std::string& program = "")
    {
        file_write(dir / "tune.ass", "tone\na, 254, 2, 30\n");
        // The script adds one line per start and then becomes ScummVM through exec, so the process
        // the studio started, its arguments and its exit status are ScummVM's own.
        file_write(dir / "counted", "#!/bin/sh\necho run >> '" + (dir / "runs.txt") + "'\nexec " +
                                        scummvm::program + " \"$@\"\n");
        ::chmod((dir / "counted").c_str(), 0755);
        s = std::make_unique<studio>(dir, std::vector<std::string>{"-i", "tune.ass"}, std::function<void()>{},
                                     SNDSTUDIO,
                                     std::vector<std::string>{"AGISND_SCUMMVM=" + (program.empty()
                                                                                       ? (dir / "counted")
                                                                                       : program)});
    }
    int runs() const
    {
        // No runs.txt means the script has not been started yet, which counts as 0.
        std::string text = fs::exists(dir / "runs.txt") ? file_read(dir / "runs.txt") : "";
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
};

// Compares the run count before and after each request, so a sound answered from what the studio
// kept is told apart from one rendered anew.
TEST(SndstudioScummvm, ASoundRendersOnceUntilItChanges)
{
    ASSERT_TRUE(fs::exists(scummvm::program)) << scummvm::missing;
    counted_studio c;
    struct step {
        const char* label;
        int count;
        bool runs;  // whether ScummVM runs for it (more than once where a run of it crashes)
    };
    // The last step returns to 254 after 190 and still expects no run, so keeping just the latest
    // sound would fail here.
    const step steps[] = {{"a sound", 254, true}, {"the same again", 254, false}, {"another", 190, true},
                          {"the first again", 254, false}};
    std::string first;
    for (const step& st : steps) {
        SCOPED_TRACE(st.label);
        const int before = c.runs();
        httplib::Result r = c.s->send("POST", "/api/render?as=scummvm", chord(st.count).dump());
        ASSERT_EQ(r->status, 200) << r->body;
        EXPECT_EQ(r->get_header_value("Content-Type"), "audio/ogg");
        EXPECT_EQ(r->body.substr(0, 4), "OggS");
        EXPECT_EQ(c.runs() > before, st.runs);
        if (st.count != 254)
            continue;
        // The first answer for 254 becomes the reference; both later ones must match it byte for
        // byte.
        if (first.empty())
            first = r->body;
        EXPECT_EQ(r->body, first);
    }
    // A WAV export as ScummVM plays it is ScummVM's too.
    const int before = c.runs();
    // No step above used count 100, so nothing kept can answer this request and a run has to show.
    httplib::Result wav = c.s->send("POST", "/api/export?kind=wav&as=scummvm", chord(100).dump());
    ASSERT_EQ(wav->status, 200) << wav->body;
    EXPECT_EQ(wav->body.substr(0, 4), "RIFF");
    EXPECT_GT(c.runs(), before);
}

// Each case gets a studio of its own, as the program comes from the environment the studio is
// started with. The sound sent is the same plain chord throughout, so the route or the program
// decides the refusal.
TEST(SndstudioScummvm, WhatCannotBeHeardAsScummvmIsRefused)
{
    struct refused {
        const char* label;
        std::string program;  // AGISND_SCUMMVM
        std::string route;
        int status;
        std::string error;
    };
    const std::string away = "/nowhere/scummvm";
    const std::vector<refused> cases = {
        {"no ScummVM", away, "/api/render?as=scummvm", 409,
         "hearing the sound as ScummVM plays it needs ScummVM: apt-get install scummvm"},
        {"no ScummVM, an export", away, "/api/export?kind=wav&as=scummvm", 409,
         "hearing the sound as ScummVM plays it needs ScummVM: apt-get install scummvm"},
        {"spans of tracks", "", "/api/pcm?as=scummvm", 400,
         "as=scummvm: ScummVM's sound comes whole, as audio: POST /api/render?as=scummvm"},
        {"an interpreter's shape", "", "/api/shape?as=scummvm", 400,
         "as=scummvm: ScummVM's sound comes whole, as audio: POST /api/render?as=scummvm"},
        {"a VGM file", "", "/api/export?kind=vgm&as=scummvm", 400,
         "as=scummvm: ScummVM's sound comes whole, as audio: POST /api/render?as=scummvm"},
    };
    for (const refused& r : cases) {
        SCOPED_TRACE(r.label);
        counted_studio c(r.program);
        httplib::Result got = c.s->send("POST", r.route, chord(254).dump());
        EXPECT_EQ(got->status, r.status);
        EXPECT_EQ(got->body, json({{"error", r.error}}).dump());
        // Where the counting script is in place, 0 shows the request was refused before ScummVM
        // was started.
        EXPECT_EQ(c.runs(), 0);
    }
}

}  // namespace
