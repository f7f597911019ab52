// sndstudio's interface through cpp-httplib's client: every route, what
// each gives against what the tools give, and every refusal with the
// game's files unchanged; and the cases of the page in studio_cases.py,
// which holds what each expects.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <httplib.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/cli/studio_client.h"
#include "tests/support/files.h"
#include "tests/support/game_builder.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace studio_test;

// A socket on 127.0.0.1 at a port the system picks, listening where asked;
// with SO_REUSEPORT where shared is set, as cpp-httplib's default options
// set it for a server.
class held_port {
public:
    // The port is found by binding, not by asking for a free one: the kernel chooses it during
    // bind and getsockname reads it back. The descriptor stays open as long as the object lives,
    // so the number cannot go to an ordinary socket of another process meanwhile.
    explicit held_port(bool listen, bool shared = false) : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        int yes = 1;
        // The option counts only if it is set before bind. On Linux two sockets may then share a
        // port when both have set it, so a holder with shared set would let in a server that sets
        // it too.
        if (shared)
            ::setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
        // Zeroing the struct leaves sin_port at 0, which makes bind pick a port. The same struct
        // is filled again by getsockname, so it holds the real port only after the whole condition
        // below has passed.
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            (listen && ::listen(fd_, 1) != 0) || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
            ::close(fd_);
            // A constructor that throws gets no destructor call, so the descriptor has to be
            // closed on this path before the exception leaves.
            throw std::runtime_error("no port to hold");
        }
        port = ntohs(at.sin_port);
    }
    ~held_port() { ::close(fd_); }
    // The object owns its descriptor. A copy would close the same number a second time, perhaps
    // after the system had given it to something else.
    held_port(const held_port&) = delete;
    held_port& operator=(const held_port&) = delete;

    // In host byte order, ready for a -p argument. In free_port the value is copied out before the
    // temporary is destroyed, so the port is released by the time the caller has the number, and
    // nothing reserves it from then on.
    int port = 0;

private:
    int fd_;
};

// A port free a moment ago.
int free_port() { return held_port(false).port; }

// True when something on 127.0.0.1 takes a connection at port.
bool listened_on(int port)
{
    // The probe is a plain connect. The kernel completes a connection as soon as a socket listens,
    // even if nobody has called accept, while a port that is merely bound refuses it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    bool taken = ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    ::close(fd);
    return taken;
}

// The studio run where it should refuse to start: a studio that serves
// instead is ended by SIGALRM after ten seconds rather than hang the test.
tool_result studio_refusing(const temp_dir& dir, const std::vector<std::string>& args)
{
    // A pending alarm survives exec, and the default action of SIGALRM ends the process, so wait()
    // returns even if the studio starts to serve. A test that expects a refusal then fails on
    // status or output.
    return tool_process(SNDSTUDIO, args, dir.path().string(), [] { ::alarm(10); }).wait();
}

// One sound goes through the whole test: sound 1 is fetched into the variable sound, saved as 5,
// rendered and exported from that same JSON, and 5 is deleted at the end. The steps depend on this
// order, since the last count of two sounds holds only after the delete.
TEST(Sndstudio, EveryRouteGivesWhatTheToolsGive)
{
    // Declared before the studio, so it is destroyed after it: the folder outlives the studio
    // object that works in it. The other tests keep the same order.
    temp_dir dir;
    game_lay(dir);
    studio s(dir);

    // The page needs no token, and gets no cookie.
    httplib::Result page = s.client->Get("/");
    // A Result without a response is false and must not be dereferenced, so this check has to come
    // before the status and body are read.
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<!DOCTYPE html>"), std::string::npos);
    EXPECT_FALSE(page->has_header("Set-Cookie"));

    json game = json::parse(s.get("/api/game")->body);
    EXPECT_EQ(game["folder"], "game");
    EXPECT_EQ(game["interpreter"], "2.917");
    ASSERT_EQ(game["sounds"].size(), 2u);
    EXPECT_EQ(game["sounds"][0]["number"], 1);
    // Notes are counted per channel, three tones and the noise: this is random_sound(31, 8), eight
    // notes in each, which the later comparisons build again.
    EXPECT_EQ(game["sounds"][0]["notes"], json::parse("[8, 8, 8, 8]"));

    // A sound got and put back as another number: the object's bytes unchanged.
    httplib::Result got = s.get("/api/sound/1");
    ASSERT_EQ(got->status, 200);
    json sound = json::parse(got->body);
    EXPECT_EQ(sound["channels"].size(), 4u);
    // JSON channels count from 0, so index 3 is the noise channel. Its notes carry other keys than
    // a tone's: "white" and "rate" rather than "count".
    EXPECT_TRUE(sound["channels"][3][0].contains("white"));
    httplib::Result put = s.send("PUT", "/api/sound/5", sound.dump());
    ASSERT_EQ(put->status, 200) << put->body;
    // The saved sound is read back with sndgame and not through the studio, so the comparison is
    // with what reached the game's files and not with anything the server may hold in memory.
    ASSERT_EQ(tool_run(SNDGAME, {"-g", "game", "-x", "5", "-o", "five.aso"}, dir.path().string()).status, 0);
    EXPECT_EQ(file_read(dir / "five.aso"), text_of(random_sound(31, 8)));

    // Rendered as sndrender renders the same object, each way.
    file_write(dir / "one.aso", text_of(random_sound(31, 8)));
    // Three ways to hear a sound: as an interpreter's version, as written, and as pc. The first
    // and last are passed to sndrender with -a under the same name; "written" corresponds to
    // giving no -a at all.
    for (const std::string as : {"2.917", "written", "pc"}) {
        SCOPED_TRACE(as);
        httplib::Result opus = s.send("POST", "/api/render?as=" + as, sound.dump());
        ASSERT_EQ(opus->status, 200);
        EXPECT_EQ(opus->get_header_value("Content-Type"), "audio/ogg");
        std::vector<std::string> args = {"-i", "one.aso", "-o", "sound.opus"};
        if (as != "written")
            args.insert(args.end(), {"-a", as});
        // sndrender names the sound by its file: "sound"
        fs::copy_file(dir / "one.aso", dir / "sound.aso", fs::copy_options::overwrite_existing);
        // Index 1 is the value after -i. The object's bytes are those of one.aso; only the file
        // name differs, because it ends up in the output and the two results are compared byte for
        // byte.
        args[1] = "sound.aso";
        ASSERT_EQ(tool_run(SNDRENDER, args, dir.path().string()).status, 0);
        // Compared inside EXPECT_TRUE, so a mismatch reports a plain false instead of printing two
        // binary files into the log.
        EXPECT_TRUE(opus->body == file_read(dir / "sound.opus"));
    }

    // Exported as the tools write the same object.
    fs::copy_file(dir / "one.aso", dir / "sound.aso", fs::copy_options::overwrite_existing);
    // The script to compare with is made here because sndrender is run only for mid, wav and vgm
    // below. For aso the copied object itself is the expected file, so each of the five kinds has
    // its sound.* file before it is compared.
    ASSERT_EQ(tool_run(SNDUNPACK, {"-i", "sound.aso", "-o", "sound.ass"}, dir.path().string()).status, 0);
    for (const std::string kind : {"aso", "ass", "mid", "wav", "vgm"}) {
        SCOPED_TRACE(kind);
        httplib::Result file = s.send("POST", "/api/export?kind=" + kind, sound.dump());
        ASSERT_EQ(file->status, 200);
        EXPECT_EQ(file->get_header_value("Content-Disposition"), "attachment; filename=\"sound." + kind + "\"");
        if (kind == "mid" || kind == "wav" || kind == "vgm") {
            ASSERT_EQ(tool_run(SNDRENDER, {"-i", "sound.aso", "-o", "sound." + kind}, dir.path().string()).status, 0);
        }
        EXPECT_TRUE(file->body == file_read(dir / ("sound." + kind)));
    }

    // Imported as sndimport imports.
    ASSERT_EQ(tool_run(SNDIMPORT, {"-i", EXAMPLES "/tune.mid", "-o", "tune.aso"}, dir.path().string()).status, 0);
    httplib::Result imported = s.send("POST", "/api/import", file_read(EXAMPLES "/tune.mid"));
    ASSERT_EQ(imported->status, 200);
    json reply = json::parse(imported->body);
    EXPECT_TRUE(reply["notices"].is_array());
    // The import replies with JSON while sndimport writes an object, so the two cannot be compared
    // directly. Sending the reply's sound through the aso export brings both to the same form.
    ASSERT_EQ(s.send("POST", "/api/export?kind=aso", reply["sound"].dump())->body, file_read(dir / "tune.aso"));

    // Deleted.
    ASSERT_EQ(s.send("DELETE", "/api/sound/5", "")->status, 200);
    // The number is gone for reads as well as from the list: a missing sound answers 404, and the
    // count is back to the two the game was laid with.
    EXPECT_EQ(s.get("/api/sound/5")->status, 404);
    EXPECT_EQ(json::parse(s.get("/api/game")->body)["sounds"].size(), 2u);

    tool_result ended = s.end();
    EXPECT_EQ(ended.status, 0);  // SIGTERM ends it cleanly
}

TEST(Sndstudio, TheGameSaysItsInterpreterAndWhereItCameFrom)
{
    struct interpreter_case {
        std::string label;
        std::vector<std::string> args;
        std::string interpreter, from, fallback;  // empty: null
    };
    temp_dir dir;
    game_lay(dir, "ovl");
    game_lay(dir, "wag");
    // Without the data file the version can only come from the .wag file written next, which names
    // 2.936. That differs from the 2.917 the data file gives in the first case, so a mix-up of the
    // two sources would show.
    fs::remove(dir / "wag/AGIDATA.OVL");
    file_write(dir / "wag/KQ1.wag", "[General]\nGameID = \"KQ1\"\nInterpreter = \"2.936\"\n");
    game_lay(dir, "none");
    fs::remove(dir / "none/AGIDATA.OVL");
    game_builder v3(3, "XY");
    v3.add(3, 0, 0, random_sound(31, 8));
    fs::create_directory(dir / "v3");
    v3.write(dir / "v3");
    file_write(dir / "song.ass", "tone\na, 254, 0, 30\n");
    // The order of precedence: -a wins over the game's files, and with neither the interpreter and
    // its source are null. The default is reported in every case and follows the game's own
    // version, not the option: a file opened with -as 3.002.149 still has 2.917. The source reads
    // "-a" even where -as was typed.
    const std::vector<interpreter_case> cases = {
        {"the data file's", {"-g", "ovl"}, "2.917", "AGIDATA.OVL", "2.917"},
        {"a WinAGI game file's", {"-g", "wag"}, "2.936", "KQ1.wag", "2.917"},
        {"none", {"-g", "none"}, "", "", "2.917"},
        {"none, version 3", {"-g", "v3"}, "", "", "3.002.149"},
        {"-a over the data file", {"-g", "ovl", "-a", "2.440"}, "2.440", "-a", "2.917"},
        {"a file", {"-i", "song.ass"}, "", "", "2.917"},
        {"a file with -a", {"-i", "song.ass", "-as", "3.002.149"}, "3.002.149", "-a", "2.917"},
    };
    // JSON arrays compare element by element, so the order counts as well as the contents. The
    // list is the same for a game of either version and for a single file.
    json versions = json::array();
    for (const char* v : {"2.089", "2.272", "2.411", "2.425", "2.440", "2.917", "2.936", "3.002.086", "3.002.149"})
        versions.push_back(v);
    // The table keeps plain strings, with an empty one for a value that is unknown. The API gives
    // null there, and JSON null is not equal to an empty string.
    auto or_null = [](const std::string& text) { return text.empty() ? json(nullptr) : json(text); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        studio s(dir, c.args);
        json game = json::parse(s.get("/api/game")->body);
        EXPECT_EQ(game["interpreter"], or_null(c.interpreter));
        EXPECT_EQ(game["interpreter_from"], or_null(c.from));
        EXPECT_EQ(game["interpreter_default"], c.fallback);
        EXPECT_EQ(game["versions"], versions);
    }
}

TEST(Sndstudio, EveryRefusalLeavesTheGameAsItWas)
{
    temp_dir dir;
    game_lay(dir);
    studio s(dir);
    json sound = json::parse(s.get("/api/sound/2")->body);
    auto before = snapshot(dir / "game");
    // Builds a body with one wrong value, in the first note of one channel, from a fresh copy each
    // time so that changes do not add up. Channels count from 0 here and from 1 in the messages:
    // with(1, "count", 1024) is answered with "channel 2, note 1".
    auto with = [&sound](int channel, const char* key, json value) {
        json changed = sound;
        changed["channels"][channel][0][key] = value;
        return changed.dump();
    };
    json long_sound = {{"channels", json::array()}};
    json many = json::array();
    // A note takes 5 bytes in a sound object, after an 8 byte header, and 2 bytes end a channel.
    // 13,200 notes make 66,000 bytes, so channel 2 would start at 8 + 66,000 + 2 = 66,010, past
    // the 65,535 that a two byte offset can hold.
    for (int i = 0; i < 13200; i++)
        many.push_back({{"ticks", 1}, {"count", 100}, {"att", 0}});
    long_sound["channels"] = {many, json::array(), json::array(), json::array()};

    struct refused {
        std::string label;
        std::string method, route, body;
        // Sent on top of what the loop adds. An Origin with an empty value is a marker for sending
        // none at all, because leaving it out makes the loop fill in the studio's own.
        httplib::Headers headers;
        bool token;
        int status;
        std::string error;  // the reply's "error", where it matters
    };
    const std::string put = "/api/sound/7";
    // The limits are tested one step past the last value accepted: 65535 ticks against 65534, a
    // count of 1024 against 1023, and a body of 16,777,217 bytes against 16 MiB.
    const std::vector<refused> cases = {
        {"no token", "GET", "/api/game", "", {}, false, 403, ""},
        {"another host", "GET", "/api/game", "", {{"Host", "attacker.example:" + std::to_string(s.port)}}, true, 403, ""},
        {"another port in the host", "GET", "/api/game", "", {{"Host", "127.0.0.1:1"}}, true, 403, ""},
        {"a put from another origin", "PUT", put, sound.dump(), {{"Origin", "http://attacker.example"}}, true, 403, ""},
        {"a put with no origin", "PUT", put, sound.dump(), {{"Origin", ""}}, true, 403, ""},
        {"a body past 16 MiB", "POST", "/api/import", std::string((16 << 20) + 1, 'x'), {}, true, 413, ""},
        {"ticks past 65534", "PUT", put, with(0, "ticks", 65535), {}, true, 400,
         "channel 1, note 1: \"ticks\" is 65535, outside 0 to 65534"},
        {"a count past 1023", "PUT", put, with(1, "count", 1024), {}, true, 400,
         "channel 2, note 1: \"count\" is 1024, outside 0 to 1023"},
        {"an attenuation past 15", "PUT", put, with(2, "att", 16), {}, true, 400,
         "channel 3, note 1: \"att\" is 16, outside 0 to 15"},
        {"a noise rate past 3", "PUT", put, with(3, "rate", 4), {}, true, 400,
         "channel 4, note 1: \"rate\" is 4, outside 0 to 3"},
        {"a channel past byte 65535", "PUT", put, long_sound.dump(), {}, true, 400,
         "sound too long: channel 2 would start past byte 65535"},
        {"not JSON", "PUT", put, "{", {}, true, 400, "the body is not JSON"},
        {"an unknown interpreter", "POST", "/api/render?as=9.9", sound.dump(), {}, true, 400,
         "as=9.9: hear as written, as pc, or as an interpreter's version (2.917, 3.002.149)"},
        {"not a MIDI or VGM file", "POST", "/api/import", "RIFF", {}, true, 400, "not a MIDI or VGM file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string route = c.token ? s.path(c.route) : c.route;
        httplib::Headers headers = c.headers;
        // Requests that are not GET get the studio's own Origin unless the row has one. Without it
        // they would be refused with 403 before the fault named in the row was looked at.
        if (c.method != "GET" && headers.find("Origin") == headers.end())
            headers.emplace("Origin", s.origin);
        // This must follow the step above: an empty Origin first keeps the default out and is then
        // removed, so the request goes with none. Erased earlier, it would be replaced by the
        // studio's own.
        if (auto empty = headers.find("Origin"); empty != headers.end() && empty->second.empty())
            headers.erase(empty);
        httplib::Result r = c.method == "GET"   ? s.client->Get(route, headers)
                            : c.method == "PUT" ? s.client->Put(route, headers, c.body, "application/json")
                                                : s.client->Post(route, headers, c.body, "application/octet-stream");
        // A refusal has to be an answer, not a dropped connection. That matters most for the
        // oversized body, where the client is still to get its 413.
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
        if (!c.error.empty()) {
            EXPECT_EQ(json::parse(r->body)["error"], c.error);
        }
        // Checked after each request and not once at the end, so the label in the trace names the
        // request that changed a file.
        EXPECT_EQ(snapshot(dir / "game"), before);
    }

    // The token as the page gives it, or as a script does; a cookie is no token.
    const std::vector<std::pair<httplib::Headers, int>> tokens = {
        {{{"Authorization", "Bearer " + s.token}}, 200},
        {{{"Authorization", "bearer " + s.token}}, 200},
        {{{"Authorization", "Bearer " + std::string(32, '0')}}, 403},
        {{{"Authorization", s.token}}, 403},
        {{{"Cookie", "sndstudio=" + s.token}}, 403},
    };
    for (const auto& [headers, status] : tokens) {
        SCOPED_TRACE(headers.begin()->second);
        EXPECT_EQ(s.client->Get("/api/game", headers)->status, status);
    }
    EXPECT_EQ(s.client->Get(s.path("/api/game"))->status, 200);

    // A damaged game refuses a save as sndgame does.
    std::string snddir = file_read(dir / "game/SNDDIR");
    // A directory entry is three bytes, the volume in the top four bits and the offset in the
    // other twenty: 0F 00 00 is volume 0, offset 0xF0000. Being appended, it takes the first
    // number after the entries already there, which the message gives as 3.
    snddir += std::string("\x0F\x00\x00", 3);  // sound 3 past the end of VOL.0
    file_write(dir / "game/SNDDIR", snddir);
    // Taken again because the test itself has just changed SNDDIR. The studio is already running
    // at that point, so the refusal depends on its looking at the folder when it saves.
    before = snapshot(dir / "game");
    httplib::Result damaged = s.send("PUT", put, sound.dump());
    EXPECT_EQ(damaged->status, 409);
    EXPECT_EQ(json::parse(damaged->body)["error"],
              "the game is damaged, nothing changed: sound 3: offset 0xF0000 lies past the end of VOL.0; clear a "
              "damaged sound entry to save");
    EXPECT_EQ(snapshot(dir / "game"), before);
}

// A case of studio_cases.py, which holds what it expects, on the page of
// the studio at address (with its token) and the game folder dir/game.
void page_case(const temp_dir& dir, const std::string& name, const std::string& address,
               const std::vector<std::string>& more = {})
{
    // The scripts take their arguments by position: the browser, the working folder, the case's
    // name and the address, then whatever extra tools and files the case needs, in the order the
    // caller lists them.
    std::vector<std::string> args = {CHROMIUM, dir.path().string(), name, address};
    args.insert(args.end(), more.begin(), more.end());
    browser_case("studio_cases.py", args, dir.path());
}

std::string page_address(const studio& s) { return s.origin + "/?t=" + s.token; }

TEST(Sndstudio, ThePageEditsHearsImportsSavesAndDeletesInABrowser)
{
    temp_dir dir;
    fs::copy(EXAMPLES "/game", dir / "game");
    // The file is no part of the game but lies in its folder from the start, so the whole edit
    // case runs with it there.
    file_write(dir / "game/.VOL.0.AbC12z", std::string(300, '\x55'));  // as an interrupted write leaves one
    studio s(dir);
    page_case(dir, "edit", page_address(s), {SNDGAME, SNDPACK, EXAMPLES "/tune.mid"});
}

TEST(Sndstudio, TwoStudiosInOneBrowserEachSaveIntoTheirOwnGameThroughAReload)
{
    temp_dir dir;
    fs::copy(EXAMPLES "/game", dir / "game");
    fs::copy(EXAMPLES "/game", dir / "other");
    // Both processes run at once on ports of their own, over two copies of the same game, so a
    // save that went to the wrong studio would show up as a change in the other folder.
    studio first(dir, {"-g", "game"}), second(dir, {"-g", "other"});
    page_case(dir, "tabs", page_address(first), {page_address(second), SNDGAME});
}

// The page's game, version 2 or 3: a logic and sounds 1, 2, 3 ... of the
// scripts, as sndpack compiles them (each also left as soundN.aso).
void page_game_lay(const temp_dir& dir, int version, const std::vector<std::string>& scripts)
{
    // Fills the builder first and writes the game only at the end, when each script has compiled.
    // The .ass and .aso files stay in dir beside the game folder, and change_case relies on those
    // objects.
    game_builder g(version);
    g.add(0, 0, 0, bytes(30, 7));
    for (std::size_t i = 0; i < scripts.size(); i++) {
        // Sounds are numbered from 1 while the vector starts at 0: scripts[0] becomes sound1.ass,
        // sound1.aso and sound 1 of the game.
        std::string name = "sound" + std::to_string(i + 1);
        file_write(dir / (name + ".ass"), scripts[i]);
        tool_result packed = tool_run(SNDPACK, {"-i", name + ".ass", "-o", name + ".aso"}, dir.path().string());
        // A fatal assertion needs a function returning void and leaves only that function, so
        // after a script that does not compile the calling test still carries on, already marked
        // as failed.
        ASSERT_EQ(packed.status, 0) << packed.out;
        std::string object = file_read(dir / (name + ".aso"));
        g.add(3, static_cast<int>(i + 1), 0, bytes(object.begin(), object.end()));
    }
    fs::create_directory(dir / "game");
    g.write(dir / "game");
}

// Tone 1: A 0-30, a rest to 60, B 60-90, C 90-120, a note of 1 tick at
// 120, of 2 at 140, one at 160-190; tone 2 and the noise a note each.
const std::string page_one = "tone\na, 254, 2, 30\na, 254, 15, 30\na, 200, 2, 30\na, 150, 2, 30\n"
                             "a, 300, 2, 1\na, 300, 15, 19\na, 320, 2, 2\na, 320, 15, 18\na, 100, 2, 30\n"
                             "tone\na, 400, 4, 60\ntone\nnoise\nw, 2, 3, 40\n";
// Sounds 2 and 3 differ from page_one and from each other in notes and in length, 30 ticks here
// and 90 + 90 = 180 in the next, so one stored under another's number can be told apart.
const std::string page_two = "tone\na, 100, 2, 30\n";
const std::string page_three = "tone\na, 120, 3, 90\na, 130, 3, 90\n";

TEST(Sndstudio, ThePageKeepsAChannelOneNoteAtATimeAndSavesWhatItShows)
{
    // The same case runs on both game formats, each time with a new folder and a new studio, so
    // nothing saved in the first pass reaches the second.
    for (int version : {2, 3}) {
        SCOPED_TRACE("version " + std::to_string(version));
        temp_dir dir;
        page_game_lay(dir, version, {page_one, page_two});
        studio s(dir);
        page_case(dir, "mono", page_address(s), {SNDGAME});
    }
}

TEST(Sndstudio, ThePageAsksBeforeASaveThatWouldSurprise)
{
    temp_dir dir;
    page_game_lay(dir, 2, {page_one, page_two, page_three});
    studio s(dir);
    page_case(dir, "numbers", page_address(s), {SNDGAME, EXAMPLES "/tune.mid"});
}

// A case of a change made in a game of version 3 since the page opened a
// sound: ONE sound 1's object, OTHER sound 3's, which sndgame -p puts.
void change_case(const std::string& name)
{
    temp_dir dir;
    page_game_lay(dir, 3, {page_one, page_two, page_three});
    studio s(dir);
    // The two objects are the files page_game_lay left behind, passed by full path. They are byte
    // for byte what the game holds as sounds 1 and 3, so the script can put either in with sndgame
    // without compiling anything.
    page_case(dir, name, page_address(s),
              {SNDGAME, dir.path().string() + "/sound1.aso", dir.path().string() + "/sound3.aso"});
}

TEST(Sndstudio, ThePageCatchesEveryChangeMadeSinceItOpenedTheSound)
{
    change_case("changed");
}

TEST(Sndstudio, ThePageAsksBeforeItSavesOverAnotherTabsSave)
{
    change_case("tab");
}

TEST(Sndstudio, ThePageAsksBeforeItSavesIntoANumberTakenSinceNewChoseIt)
{
    change_case("taken");
}

TEST(Sndstudio, ThePageKeepsEveryEditAsADraftThroughAReloadAndADelete)
{
    temp_dir dir;
    page_game_lay(dir, 2, {page_one, page_two});
    studio s(dir);
    page_case(dir, "draft", page_address(s), {SNDGAME});
}

TEST(Sndstudio, ThePageDragsShortNotesWholeAndByTheirEnd)
{
    temp_dir dir;
    // page_one has the notes this case needs: one of 1 tick at 120 and one of 2 ticks at 140, with
    // rests after them that leave room to move or lengthen them.
    page_game_lay(dir, 2, {page_one});
    studio s(dir);
    page_case(dir, "small", page_address(s));
}

TEST(Sndstudio, ThePagePutsNotesOnTheRowsAndItsInspectorChangesNothingOutOfRange)
{
    temp_dir dir;
    page_game_lay(dir, 2, {page_one});
    studio s(dir);
    page_case(dir, "rows", page_address(s));
}

TEST(Sndstudio, ThePageClearsADamagedEntryAndThenSaves)
{
    temp_dir dir;
    page_game_lay(dir, 2, {page_one, page_two, page_three});
    std::string snddir = file_read(dir / "game/SNDDIR");
    // The game has sounds 1 to 3, so the appended entry becomes number 4. The damage is done
    // before the studio starts, which means it has to open such a game and not only refuse to save
    // into it.
    snddir += std::string("\x0F\x00\x00", 3);  // sound 4 past the end of VOL.0
    file_write(dir / "game/SNDDIR", snddir);
    studio s(dir);
    page_case(dir, "damaged", page_address(s), {SNDGAME});
}

TEST(Sndstudio, TheLongestSoundOpensAtOnceAndAnswers)
{
    // 3,250 notes of 65,534 ticks in each channel: 13,000 notes, 164 days
    // of notes, the most a sound's offsets reach.
    constexpr int notes = 3250, ticks = 65534;
    temp_dir dir;
    std::string script;
    for (int c = 0; c < 4; c++) {
        script += c < 3 ? "tone\n" : "noise\n";
        for (int i = 0; i < notes; i++) {
            // Counts stay from 100 to 999, inside the 1023 allowed: tone 2's third note has i = 2
            // and c = 1, so 74 + 101 = 175 and the count is 275. For the noise, even notes are "p"
            // with rate 0 or 2, odd ones "w" with 1 or 3.
            std::string pitch = c < 3 ? "a, " + std::to_string(100 + (i * 37 + c * 101) % 900)
                                      : std::string(i % 2 ? "w, " : "p, ") + std::to_string(i % 4);
            // The attenuation runs from 0 to 14 and never reaches 15, which is silence, so each of
            // the 13,000 is a note to draw and not a rest.
            script += pitch + ", " + std::to_string(i % 15) + ", " + std::to_string(ticks) + "\n";
        }
    }
    file_write(dir / "long.ass", script);
    ASSERT_EQ(tool_run(SNDPACK, {"-i", "long.ass", "-o", "long.aso"}, dir.path().string()).status, 0);
    // 8 bytes of header and four channels of 3,250 * 5 + 2 = 16,252 bytes make 65,016. The last
    // channel starts at 8 + 3 * 16,252 = 48,764, which a two byte offset still holds.
    ASSERT_EQ(fs::file_size(dir / "long.aso"), 65016u);
    studio s(dir, {"-i", "long.aso"});
    // The script is given the length of one channel, 3,250 * 65,534 = 212,985,500 ticks, which
    // fits an int. The channels play together, so this is also the length of the sound.
    page_case(dir, "long", page_address(s), {std::to_string(notes * ticks)});
}

TEST(Sndstudio, AFileIsSavedBackInPlace)
{
    temp_dir dir;
    file_write(dir / "song.ass", "tone\na, 254, 0, 30\n");
    studio s(dir, {"-i", "song.ass"});
    json game = json::parse(s.get("/api/game")->body);
    EXPECT_EQ(game["file"], "song.ass");
    // A single file is served as sound 0, the number used to read it and to save it back.
    json sound = json::parse(s.get("/api/sound/0")->body);
    sound["channels"][0][0]["count"] = 127;
    ASSERT_EQ(s.send("PUT", "/api/sound/0", sound.dump())->status, 200);
    file_write(dir / "want.ass", "tone\na, 127, 0, 30\n");
    ASSERT_EQ(tool_run(SNDPACK, {"-i", "want.ass", "-o", "want.aso"}, dir.path().string()).status, 0);
    ASSERT_EQ(tool_run(SNDPACK, {"-i", "song.ass", "-o", "song.aso"}, dir.path().string()).status, 0);
    // Both scripts are compiled and the objects compared, so the test depends on the notes saved
    // and not on how the script is laid out.
    EXPECT_EQ(file_read(dir / "song.aso"), file_read(dir / "want.aso"));
    // There is no game to remove an entry from, so a delete is refused with 400 and the file
    // stays.
    EXPECT_EQ(s.send("DELETE", "/api/sound/0", "")->status, 400);
}


TEST(Sndstudio, AScriptIsSavedAsAScriptAndAnObjectAsAnObjectWhateverTheirNames)
{
    temp_dir dir;
    // A script named as no script: saved back as the script sndunpack writes.
    file_write(dir / "song.txt", "tone\na, 254, 0, 30\n");
    {
        studio s(dir, {"-i", "song.txt"});
        json sound = json::parse(s.get("/api/sound/0")->body);
        EXPECT_EQ(sound["channels"][0][0]["count"], 254);
        sound["channels"][0][0]["count"] = 127;
        ASSERT_EQ(s.send("PUT", "/api/sound/0", sound.dump())->status, 200);
        // Ended inside the block, before the file is read below. The signal is SIGINT here because
        // the first test ends its studio with the default one.
        EXPECT_EQ(s.end(SIGINT).status, 0);  // Ctrl-C ends it as SIGTERM does
    }
    file_write(dir / "want.ass", "tone\na, 127, 0, 30\n");
    ASSERT_EQ(tool_run(SNDPACK, {"-i", "want.ass", "-o", "want.aso"}, dir.path().string()).status, 0);
    // The wanted text is made by packing and unpacking a script with the new count, as the save is
    // expected to write sndunpack's own layout and not keep the one the file was typed in.
    ASSERT_EQ(tool_run(SNDUNPACK, {"-i", "want.aso", "-o", "unpacked.ass"}, dir.path().string()).status, 0);
    EXPECT_EQ(file_read(dir / "song.txt"), file_read(dir / "unpacked.ass"));

    // An object named as a script: saved back as the same object's bytes.
    file_write(dir / "object.ass", text_of(random_sound(31, 8)));
    {
        studio s(dir, {"-i", "object.ass"});
        EXPECT_EQ(json::parse(s.get("/api/game")->body)["file"], "object.ass");
        json sound = json::parse(s.get("/api/sound/0")->body);
        EXPECT_EQ(sound["channels"][0].size(), 8u);
        // With the file empty, its content no longer tells an object from a script. The save still
        // has to write an object, so the kind must be the one found at the start, and the bytes
        // can come only from the request.
        file_write(dir / "object.ass", "");  // the save writes it whole again
        ASSERT_EQ(s.send("PUT", "/api/sound/0", sound.dump())->status, 200);
    }
    EXPECT_EQ(file_read(dir / "object.ass"), text_of(random_sound(31, 8)));

    // A script with slips starts as one: the address first, then the slips
    // as sndrender says them, once; nothing of its blank lines.
    file_write(dir / "slips.ass", "My song\ntone\n\na, 254, 0, 30x\n");
    studio s(dir, {"-i", "slips.ass", "-v"});
    EXPECT_EQ(json::parse(s.get("/api/sound/0")->body)["channels"][0].size(), 1u);
    tool_result rendered = tool_run(SNDRENDER, {"-i", "slips.ass", "-o", "slips.wav"}, dir.path().string());
    ASSERT_EQ(rendered.status, 0);
    const std::string slips = rendered.out;
    EXPECT_NE(slips.find("line 1: "), std::string::npos) << slips;
    EXPECT_NE(slips.find("line 4: "), std::string::npos) << slips;
    EXPECT_EQ(slips.find("line 3"), std::string::npos) << slips;
    std::string out = s.out_holding("GET /api/sound/0 200\n");
    // The first line is the address, which differs from run to run, and is cut off. The rest is
    // compared whole, which proves that each slip is said once and that nothing else is printed
    // before the request's line.
    EXPECT_EQ(out.substr(out.find('\n') + 1), slips + "GET /api/sound/0 200\n");
}

TEST(Sndstudio, WhatItCannotServeOrSaveIsRefusedAtTheStart)
{
    temp_dir dir;
    file_write(dir / "tune.mid", file_read(EXAMPLES "/tune.mid"));
    // Zero bytes are added by count, as here, or with an explicit length, as for data.bin below: a
    // plain literal would end at the first zero and the file would come out short.
    file_write(dir / "log.vgm", "Vgm " + std::string(60, '\0'));
    file_write(dir / "take.wav", "RIFF" + std::string(4, '\x10') + "WAVEfmt " + std::string(40000, '\xFF'));
    file_write(dir / "data.bin", std::string("\x10\x00\x30", 3));
    file_write(dir / "typo.ass", "tone\nx, 254, 0, 30\n");
    file_write(dir / "notes.txt", "buy milk\n");
    fs::create_directory(dir / "empty");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-i", "tune.mid"},
         "main(): tune.mid is a MIDI file: sndimport turns it into a script, which sndstudio -i edits\n"},
        {{"-i", "log.vgm"},
         "main(): log.vgm is a VGM file: sndimport turns it into a script, which sndstudio -i edits\n"},
        {{"-i", "take.wav"}, "main(): take.wav is a WAV file: sndstudio -i edits a script or a sound object\n"},
        {{"-i", "data.bin"},
         "main(): data.bin is neither a sound object (input is too short for a sound object) nor a script: byte 0 "
         "(0x10) is no text\n"},
        {{"-i", "typo.ass"},
         "main(): typo.ass is neither a sound object nor a script sndpack compiles: invalid note type 'x' @ 2\n"},
        {{"-i", "notes.txt"},
         "main(): notes.txt is neither a sound object nor a script: no line starts a tone or noise channel\n"},
        {{"-i", "nosuch.ass"}, "main(): unable to open input \"nosuch.ass\": No such file or directory\n"},
        {{"-i", "empty"}, "main(): unable to open input \"empty\": Is a directory\n"},
        {{"-g", "nosuch"}, "main(): unable to open the game folder \"nosuch\"\n"},
        {{"-g", "empty"}, "main(): no game in the folder: no SNDDIR and no file whose name ends in DIR\n"},
    };
    // Each row is taken by value because the port is appended to args. The label is made before
    // that, so it shows the row as written in the table.
    for (auto [args, out] : cases) {
        SCOPED_TRACE(args_label(args));
        auto before = snapshot(dir.path());
        int port = free_port();
        // The port is given explicitly so that listened_on knows where to look afterwards; one
        // chosen by the studio would be known only from its output, which a refusal does not
        // contain.
        args.insert(args.end(), {"-p", std::to_string(port)});
        tool_result r = studio_refusing(dir, args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, out);
        EXPECT_FALSE(listened_on(port));
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

TEST(Sndstudio, APortInUseIsRefusedNeverShared)
{
    temp_dir dir;
    game_lay(dir);
    // Held as cpp-httplib's default options hold one, sharing allowed.
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "held with SO_REUSEPORT" : "held");
        // It listens, as a real server would. In the second pass it also allows sharing, and there
        // a studio that set SO_REUSEPORT itself would bind without an error and take part of the
        // connections.
        held_port held(true, shared);
        tool_result r = studio_refusing(dir, {"-g", "game", "-p", std::to_string(held.port)});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "main(): port " + std::to_string(held.port) + " is in use\n");
    }
    // A second studio on the first one's port: the first alone answers.
    studio first(dir);
    tool_result second = studio_refusing(dir, {"-g", "game", "-p", std::to_string(first.port)});
    EXPECT_EQ(second.status, 255);
    EXPECT_EQ(second.out, "main(): port " + std::to_string(first.port) + " is in use\n");
    // The refused start must not have disturbed the studio that owns the port. This request also
    // makes sure the port has carried connections before it is taken over below.
    EXPECT_EQ(first.get("/api/game")->status, 200);
    // Ended, its port is free again at once.
    int port = first.port;
    // Closed connections can linger in TIME_WAIT and keep a port from being bound for a while. The
    // next studio must start on it without waiting, right after the first has ended.
    ASSERT_EQ(first.end().status, 0);
    studio again(dir, {"-g", "game", "-p", std::to_string(port)});
    EXPECT_EQ(again.port, port);
}

TEST(Sndstudio, VerboseSaysEachRequestAndSaveAndNeverTheToken)
{
    temp_dir dir;
    game_lay(dir);
    studio s(dir, {"-g", "game", "-v"});
    ASSERT_EQ(s.get("/api/sound/1")->status, 200);
    json sound = json::parse(s.get("/api/sound/1")->body);
    ASSERT_EQ(s.send("PUT", "/api/sound/5", sound.dump())->status, 200);
    ASSERT_EQ(s.send("POST", "/api/render?as=pc", sound.dump())->status, 200);
    ASSERT_EQ(s.send("DELETE", "/api/sound/5", "")->status, 200);
    // The token in a header, in another parameter, encoded; none shown.
    EXPECT_EQ(s.get("/api/game")->status, 200);
    // %74 is the letter t, so the token arrives under its usual name in encoded form, and in x as
    // well. The log has to work on decoded names: t is left out, x shows [token] and y stays as it
    // is, which gives "GET /api/game?x=[token]&y=2 200".
    EXPECT_EQ(s.client->Get("/api/game?%74=" + s.token + "&x=" + s.token + "&y=2")->status, 200);
    EXPECT_EQ(s.get("/api/nothing")->status, 404);
    // Control bytes and malformed UTF-8 in the path and the query reach the terminal as \xHH.
    std::string raw = raw_request(s.port, "GET /\x1b[2J\x07\xff\xc3\xa9?t=" + s.token + " HTTP/1.1\r\n" +
                                              s.raw_head() + "Connection: close\r\n\r\n");
    EXPECT_EQ(raw.rfind("HTTP/1.1 404", 0), 0u) << raw;
    // The same check for a query value. The body is a valid empty sound of exactly 26 bytes,
    // matching Content-Length, so the 400 comes from the unknown "as" and not from the body.
    raw = raw_request(s.port, "POST /api/render?as=\x1b]0;owned\x07 HTTP/1.1\r\n" + s.raw_head() +
                                  "Content-Length: 26\r\nConnection: close\r\n\r\n{\"channels\":[[],[],[],[]]}");
    EXPECT_EQ(raw.rfind("HTTP/1.1 400", 0), 0u) << raw;
    EXPECT_EQ(s.client->Get("/api/game", {{"Cookie", "sndstudio=" + s.token}})->status, 403);

    // A request's line is printed once its answer is sent, so the lines of
    // requests one after another may come in either order: each is looked
    // for whole, and a save's line before its request's.
    const std::vector<std::string> lines = {"GET /api/sound/1 200\n", "saved sound 5 into the game\n",
                                            "PUT /api/sound/5 200\n", "POST /api/render?as=pc 200\n",
                                            "deleted sound 5 from the game\n", "DELETE /api/sound/5 200\n",
                                            "GET /api/game 200\n", "GET /api/game?x=[token]&y=2 200\n",
                                            "GET /api/nothing 404\n", "GET /\\x1B[2J\\x07\\xFF\xc3\xa9 404\n",
                                            "POST /api/render?as=\\x1B]0;owned\\x07 400\n", "GET /api/game 403\n"};
    std::string out;
    // Waits for the lines one by one. As the output only grows, the text kept from the last call
    // holds the lines found before it too, in whatever order they were printed.
    for (const std::string& line : lines)
        out = s.out_holding(line);
    // The address line is dropped before the search for the token. The newline put in front lets
    // the first remaining line be matched as "\n" + line like the others, so a line counts only
    // from its beginning.
    std::string said = "\n" + out.substr(out.find('\n') + 1);
    EXPECT_EQ(said.find(s.token), std::string::npos) << said;
    for (const std::string& line : lines)
        EXPECT_NE(said.find("\n" + line), std::string::npos) << line << "\nin\n" << said;
    // The order within one request is fixed: the save or the delete is reported while it is
    // handled, and the request's own line after the answer has gone out.
    EXPECT_LT(said.find("saved sound 5"), said.find("PUT /api/sound/5 200"));
    EXPECT_LT(said.find("deleted sound 5"), said.find("DELETE /api/sound/5 200"));
    EXPECT_EQ(said.find('\x1b'), std::string::npos);
    EXPECT_EQ(said.find('\x07'), std::string::npos);

    // A file's save is said too.
    file_write(dir / "song.txt", "tone\na, 254, 0, 30\n");
    studio f(dir, {"-i", "song.txt", "-v"});
    // The body just fetched is put back unchanged. It is still written and reported as a save, as
    // a script although the file's name ends in .txt.
    ASSERT_EQ(f.send("PUT", "/api/sound/0", f.get("/api/sound/0")->body)->status, 200);
    out = f.out_holding("PUT /api/sound/0 200\n");
    const std::size_t saved = out.find("\nsaved \"song.txt\" as a script\n");
    EXPECT_NE(saved, std::string::npos) << out;
    EXPECT_LT(saved, out.find("\nPUT /api/sound/0 200\n")) << out;
    EXPECT_NE(out.find("\nGET /api/sound/0 200\n"), std::string::npos) << out;
}

}  // namespace

namespace {

TEST(Sndstudio, UsageAndMistakes)
{
    const std::string usage =
        "sndstudio v1.0\n"
        "see, edit, hear and save a game's sounds in the browser, served on 127.0.0.1\n"
        "\n"
        "-g, -game = the game's folder\n"
        "-i, -input = or a script or object, told by its content, saved back in place as it is\n"
        "-p, -port = the port to listen on, 1 to 65535 (default: a free one)\n"
        "-a, -as = the interpreter's version (as 2.917), over what the game's files say\n"
        "-h, -help = print the help message\n"
        "-v, -verbose = print interesting messages that correspond with the current activity.\n";
    // The folder stays empty: neither game nor x.ass exists in it. The messages are about the
    // options all the same, so these are checked before anything is opened.
    temp_dir dir;
    // Arguments, exit status and the entire output. Asking for help, or giving nothing at all,
    // prints the usage and ends with 0, and -h wins even with a game given; a mistake ends with
    // 255 and its message alone. An escape character in a value is printed as \x1B, never raw.
    const std::vector<std::tuple<std::vector<std::string>, int, std::string>> cases = {
        {{}, 0, "param_check(): game folder or input file not defined\n\n" + usage},
        {{"-h", "-g", "game"}, 0, usage},
        {{"-g", "game", "-i", "x.ass"}, 255, "param_check(): a game or a file, not both\n"},
        {{"-g", "game", "-p", "70000"}, 255, "param_check(): -p 70000: ports are 1 to 65535\n"},
        {{"-g", "game", "-a", "pc"}, 255,
         "param_check(): -a pc: the game's interpreter is a version, as 2.917 or 3.002.149\n"},
        {{"-i", "x.ass", "-as", "scummvm"}, 255,
         "param_check(): -a scummvm: the game's interpreter is a version, as 2.917 or 3.002.149\n"},
        {{"-g", "game", "-a", "9.9"}, 255,
         "param_check(): -a 9.9: the game's interpreter is a version, as 2.917 or 3.002.149\n"},
        {{"-g", "game", "-a", "2.9\x1b[2J"}, 255,
         "param_check(): -a 2.9\\x1B[2J: the game's interpreter is a version, as 2.917 or 3.002.149\n"},
        {{"-g", "game", "-prot", "80"}, 255, "param_parse(): invalid option \"-prot\".\n"},
    };
    for (const auto& [args, status, out] : cases) {
        SCOPED_TRACE(args_label(args));
        tool_result r = tool_run(SNDSTUDIO, args, dir.path().string());
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.out, out);
    }
}

TEST(Sndstudio, TheImportDialogTellsTheFilesChannelsAndRefusesWhatSndimportRefuses)
{
    temp_dir dir;
    fs::copy(EXAMPLES "/game", dir / "game");
    studio s(dir);
    // The script gets sndimport itself along with the tune, so it can run the tool and hold the
    // dialog's answers and refusals against it.
    page_case(dir, "dialog", page_address(s), {SNDIMPORT, EXAMPLES "/tune.mid"});
}

TEST(Sndstudio, ThePageImportsWithTheChoicesOfItsDialogWhatSndimportMakesWithTheSameOptions)
{
    temp_dir dir;
    fs::copy(EXAMPLES "/game", dir / "game");
    // The MIDI files are copied next to the game because this case is given only the folder and
    // the two tools, so it has to find its input files there.
    for (const char* midi : {"tune.mid", "ballad.mid"})
        fs::copy(fs::path(EXAMPLES) / midi, dir / midi);
    // The third file to import is made on the spot by rendering a script to VGM, so the case
    // covers both kinds of file that an import takes.
    ASSERT_EQ(tool_run(SNDRENDER, {"-i", EXAMPLES "/scale.ass", "-o", "scale.vgm"}, dir.path().string()).status, 0);
    studio s(dir);
    page_case(dir, "imports", page_address(s), {SNDGAME, SNDIMPORT});
}

}  // namespace
