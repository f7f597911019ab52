// sndstudio's import through its interface: each of sndimport's choices
// (POST /api/import?map=&noise=&transpose=&arrange=&step=) makes what
// sndimport makes with the same options, a value it refuses is refused
// with its message, and a file's census of MIDI channels
// (POST /api/import/channels) counts the notes the import reads.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/cli/studio_client.h"
#include "tests/support/files.h"
#include "tests/support/gzipped.h"
#include "tests/support/tool.h"

namespace {

using nlohmann::json;
using namespace studio_test;

// What a tool printed of its one fault, without "name(): " and the line end.
std::string said_by(const std::string& out)
{
    std::size_t from = out.find("(): ");
    std::string text = out.substr(from == std::string::npos ? 0 : from + 4);
    return text.substr(0, text.find_last_not_of('\n') + 1);
}

// What sndimport makes of file (in dir) with args: its object, and the
// notices it printed, each without "main(): ".
struct made {
    std::string object;
    std::vector<std::string> notices;
};

made sndimport_made(const temp_dir& dir, const std::string& file, std::vector<std::string> args)
{
    args.insert(args.begin(), {"-i", file, "-o", "made.aso"});
    tool_result r = tool_run(SNDIMPORT, args, dir.path().string());
    EXPECT_EQ(r.status, 0) << r.out;
    made m{r.status == 0 ? file_read(dir / "made.aso") : "", {}};
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        m.notices.push_back(said_by(line));
    return m;
}

// What the studio makes of the bytes with the query: its sound as an
// object (as Export gives it), and its notices.
made studio_made(studio& s, const std::string& bytes, const std::string& query)
{
    httplib::Result r = s.send("POST", "/api/import" + (query.empty() ? "" : "?" + query), bytes);
    EXPECT_EQ(r->status, 200) << r->body;
    if (r->status != 200)
        return {};
    json reply = json::parse(r->body);
    httplib::Result exported = s.send("POST", "/api/export?kind=aso", reply["sound"].dump());
    EXPECT_EQ(exported->status, 200) << exported->body;
    return {exported->body, reply["notices"].get<std::vector<std::string>>()};
}

// The error of a request the studio refuses with 400.
std::string refused(studio& s, const std::string& route, const std::string& bytes)
{
    httplib::Result r = s.send("POST", route, bytes);
    EXPECT_EQ(r->status, 400) << route << ": " << r->body;
    json body = json::parse(r->body, nullptr, false);
    return body.is_object() && body.contains("error") ? body["error"].get<std::string>() : r->body;
}

std::string be32(std::size_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A MIDI file of one track of the events given (each a delta time of one
// byte, then the event), 96 ticks a quarter at 120 a minute.
std::string midi_of(const std::string& events, int format = 0)
{
    std::string track = events + std::string("\x00\xFF\x2F\x00", 4);
    return std::string("MThd\0\0\0\6\0", 9) + static_cast<char>(format) + std::string("\0\1\0\x60", 4) + "MTrk" +
           be32(track.size()) + track;
}

// examples/scale.ass as sndrender logs it: a VGM file.
std::string scale_vgm(const temp_dir& dir)
{
    tool_result r = tool_run(SNDRENDER, {"-i", EXAMPLES "/scale.ass", "-o", "scale.vgm"}, dir.path().string());
    EXPECT_EQ(r.status, 0) << r.out;
    return file_read(dir / "scale.vgm");
}

// The census of a MIDI file as python3-mido reads it: the note ons of
// velocity above 0 of each channel (1-16), the drums those of channel 10.
json mido_census(const temp_dir& dir, const std::string& file)
{
    tool_result r = tool_run(PYTHON, {TEST_TOOLS "/mido_dump.py", file}, dir.path().string());
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<int, int> notes;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::size_t on = line.find("type=note_on channel=");
        if (on != std::string::npos && line.find("velocity=0") == std::string::npos)
            notes[std::stoi(line.substr(on + 21)) + 1]++;
    }
    json channels = json::array();
    for (auto [channel, count] : notes)
        channels.push_back({{"channel", channel}, {"notes", count}, {"drums", channel == 10}});
    return {{"kind", "midi"}, {"channels", channels}};
}

TEST(SndstudioImport, EachChoiceMakesWhatSndimportMakesWithTheSameOptions)
{
    struct choice {
        std::string file;   // in examples/
        std::string query;  // of POST /api/import
        std::vector<std::string> args;  // sndimport's
    };
    const std::vector<choice> cases = {
        {"tune.mid", "", {}},
        {"tune.mid", "map=3/1/&noise=0", {"-m", "3/1/", "-n", "0"}},
        {"tune.mid", "map=//2,1&transpose=-12", {"-m", "//2,1", "-t", "-12"}},
        {"tune.mid", "noise=3&transpose=%2B7", {"-n", "3", "-t", "+7"}},
        {"ballad.mid", "map=1/2,3/&noise=10&transpose=-12&arrange=1&step=2",
         {"-m", "1/2,3/", "-n", "10", "-t", "-12", "-A", "-s", "2"}},
        {"ballad.mid", "arrange=1&noise=0", {"-A", "-n", "0"}},
        {"ballad.mid", "arrange=0&map=2/1/3", {"-m", "2/1/3"}},
    };
    temp_dir dir;
    game_lay(dir);
    studio s(dir);
    for (const choice& c : cases) {
        SCOPED_TRACE(c.file + " ?" + c.query);
        std::string path = EXAMPLES "/" + c.file;
        made want = sndimport_made(dir, path, c.args);
        made got = studio_made(s, file_read(path), c.query);
        EXPECT_TRUE(got.object == want.object);
        EXPECT_EQ(got.notices, want.notices);
    }
}

TEST(SndstudioImport, AVgmFileTakesATranspositionAndRefusesTheMidiChoices)
{
    temp_dir dir;
    game_lay(dir);
    studio s(dir);
    std::string vgm = scale_vgm(dir);
    file_write(dir / "scale.vgz", gzipped(vgm));
    for (const auto& [file, transpose] : {std::pair{"scale.vgm", "-5"}, std::pair{"scale.vgz", "48"}}) {
        SCOPED_TRACE(file);
        made want = sndimport_made(dir, file, {"-t", transpose});
        made got = studio_made(s, file_read(dir / file), std::string("transpose=") + transpose);
        EXPECT_TRUE(got.object == want.object);
        EXPECT_EQ(got.notices, want.notices);
    }
    for (const auto& [query, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"map=1//", {"-m", "1//"}}, {"noise=10", {"-n", "10"}}, {"arrange=1", {"-A"}}}) {
        SCOPED_TRACE(query);
        std::vector<std::string> all = {"-i", "scale.vgm", "-o", "refused.aso"};
        all.insert(all.end(), args.begin(), args.end());
        tool_result r = tool_run(SNDIMPORT, all, dir.path().string());
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(refused(s, "/api/import?" + query, vgm), said_by(r.out));
    }
}

TEST(SndstudioImport, AValueSndimportRefusesIsRefusedWithItsMessage)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"map=1/2", {"-m", "1/2"}},
        {"map=", {"-m", ""}},
        {"map=1/2/17", {"-m", "1/2/17"}},
        {"map=1/1/", {"-m", "1/1/"}},
        {"map=10//", {"-m", "10//"}},
        {"map=3//&noise=3", {"-m", "3//", "-n", "3"}},
        {"noise=17", {"-n", "17"}},
        {"noise=", {"-n", ""}},
        {"transpose=49", {"-t", "49"}},
        {"transpose=1.5", {"-t", "1.5"}},
        {"step=2", {"-s", "2"}},
        {"arrange=1&step=9", {"-A", "-s", "9"}},
    };
    temp_dir dir;
    game_lay(dir);
    studio s(dir);
    std::string tune = file_read(EXAMPLES "/tune.mid");
    for (const auto& [query, args] : cases) {
        SCOPED_TRACE(query);
        std::vector<std::string> all = {"-i", EXAMPLES "/tune.mid", "-o", "refused.aso"};
        all.insert(all.end(), args.begin(), args.end());
        tool_result r = tool_run(SNDIMPORT, all, dir.path().string());
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out.rfind("param_check(): ", 0), 0u) << r.out;
        EXPECT_EQ(refused(s, "/api/import?" + query, tune), said_by(r.out));
    }
    // What no command line can say, in the studio's words.
    for (const auto& [query, said] : std::vector<std::pair<std::string, std::string>>{
             {"arrange=yes", "arrange=yes: 1 arranges the notes for three voices (sndimport -A), 0 not"},
             {"transpose=1%000", "transpose= holds a NUL byte, which no option's value holds"},
             {"map=1//&map=2//", "map= is given twice: sndimport takes each option once"}})
        EXPECT_EQ(refused(s, "/api/import?" + query, tune), said);
}

TEST(SndstudioImport, TheCensusCountsTheNotesTheImportReadsOfEachMidiChannel)
{
    temp_dir dir;
    game_lay(dir);
    studio s(dir);
    for (const std::string file : {"tune.mid", "ballad.mid"}) {
        SCOPED_TRACE(file);
        httplib::Result r = s.send("POST", "/api/import/channels", file_read(EXAMPLES "/" + file));
        ASSERT_EQ(r->status, 200) << r->body;
        EXPECT_EQ(json::parse(r->body), mido_census(dir, EXAMPLES "/" + file));
    }

    // On channel 5, a note that ends on the tick it starts is dropped, as
    // the import drops it; on the drums' it lasts a tick.  Channel 7 has
    // a program change and no note.
    std::string events = std::string("\x00\x94\x3C\x64" "\x00\x84\x3C\x00" "\x00\x94\x3E\x64", 12) +
                         std::string("\x00\x99\x24\x64" "\x00\x89\x24\x00" "\x00\xC6\x05", 11) +
                         std::string("\x00\x9F\x40\x64" "\x60\x84\x3E\x00" "\x00\x8F\x40\x00", 12);
    httplib::Result r = s.send("POST", "/api/import/channels", midi_of(events));
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(json::parse(r->body), json::parse(R"({"kind": "midi", "channels": [
        {"channel": 5, "notes": 1, "drums": false}, {"channel": 10, "notes": 1, "drums": true},
        {"channel": 16, "notes": 1, "drums": false}]})"));

    std::string vgm = scale_vgm(dir);
    for (const std::string& bytes : {vgm, gzipped(vgm)}) {
        httplib::Result v = s.send("POST", "/api/import/channels", bytes);
        ASSERT_EQ(v->status, 200) << v->body;
        EXPECT_EQ(json::parse(v->body), json::parse(R"({"kind": "vgm", "channels": []})"));
    }
}

TEST(SndstudioImport, TheCensusRefusesWhatTheImportRefusesOfTheFile)
{
    temp_dir dir;
    game_lay(dir);
    studio s(dir);
    std::string vgm = scale_vgm(dir);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"neither MIDI nor VGM", "RIFF...."},
        {"MIDI format 2", midi_of(std::string("\x00\x90\x3C\x64\x10\x80\x3C\x00", 8), 2)},
        {"a MIDI header cut short", "MThd\0\0\0\6"},
        {"a MIDI event with no status", midi_of(std::string("\x00\x3C\x64", 3))},
        {"a VGM file cut short", vgm.substr(0, 0x30)},
        {"gzip data of no VGM file", gzipped("MThd")},
        {"gzip data cut short", gzipped(vgm).substr(0, 40)},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        file_write(dir / "bad.bin", bytes);
        tool_result r = tool_run(SNDIMPORT, {"-i", "bad.bin", "-o", "bad.aso"}, dir.path().string());
        EXPECT_NE(r.status, 0);
        std::string message = said_by(r.out);
        EXPECT_EQ(refused(s, "/api/import/channels", bytes), message);
        EXPECT_EQ(refused(s, "/api/import", bytes), message);
    }
}

}  // namespace
