// sndstudio's sounds through its interface: every bit of a stored sound
// kept through a get and a put, conflicts caught by ETag, damaged entries
// cleared, Export refusing what Save refuses, and the numbers the page
// takes from the studio.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/cli/studio_client.h"
#include "tests/support/files.h"
#include "tests/support/game_builder.h"
#include "tests/support/tool.h"

namespace {

using nlohmann::json;
using namespace studio_test;

// Bytes from hex digits, spaces between them as wished.
bytes hex(const std::string& digits)
{
    bytes out;
    // Digits are taken in pairs and spaces may stand between pairs, not inside one: "0c00 0f"
    // gives 0c, 00, 0f. A single digit left at the end is dropped.
    for (std::size_t i = 0; i + 1 < digits.size();) {
        if (digits[i] == ' ') {
            i++;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// '"' + 64-bit FNV-1a of b in 16 lowercase hex digits + '"'.
std::string fnv_tag(const std::string& b)
{
    // The exclusive or comes before the multiplication, which is what makes it FNV-1a; the product
    // wraps modulo 2^64, as unsigned arithmetic does.
    std::uint64_t hash = 0xcbf29ce484222325u;
    // Read as unsigned char: a signed one would extend bytes from 0x80 up with ones and change the
    // hash's high bits too.
    for (unsigned char c : b)
        hash = (hash ^ c) * 0x100000001b3u;
    // Two quotes, 16 digits and the closing NUL take 19 bytes.
    char tag[24];
    std::snprintf(tag, sizeof tag, "\"%016llx\"", static_cast<unsigned long long>(hash));
    return tag;
}

// Sound number n of the game in dir, as sndgame -x gives it.
std::string extracted(const temp_dir& dir, int n)
{
    // Read back by another program than the studio, so a test does not take the studio's word for
    // what it stored. back.aso lies beside the game's folder, not in it, and so leaves snapshots
    // of the game alone; each call writes it again.
    tool_result x = tool_run(SNDGAME, {"-g", "game", "-x", std::to_string(n), "-o", "back.aso"}, dir.path().string());
    EXPECT_EQ(x.status, 0) << x.out;
    return file_read(dir / "back.aso");
}

// Sounds as fan-made games hold them.  Header words: channels 1 to 4.
// Tone note: ticks (2 bytes), 00hh hhhh, latch 1 cc 0 llll, 1 cc 1 aaaa.
const bytes raw_register = hex("0800 1400 1600 1800"
                               " 0c00 0f 8e 90"    // as sndpack packs it
                               " 1800 4f 0e 91"    // bit 6 of the high byte set, a latch byte with no latch bit
                               " ffff ffff ffff"
                               " 0c00 00 e5 f0 ffff");
const bytes silent_noise = hex("0800 0f00 1100 1300"
                               " 0c00 0f 8e 90 ffff ffff ffff"
                               " 1e00 00 00 ff"    // a silent noise note whose register byte is 0x00
                               " 1e00 07 e4 f3"    // byte 2 not 0
                               " ffff");
const bytes odd_layout = hex("0800 1700 1000 1700"
                             " 0a00 0f 8e 90 ffff"
                             " 55"                 // a byte between channels
                             " 0a00 01 c3 d4 ffff" // channel 3 before channel 2
                             " ffff"               // channels 2 and 4 share one end mark
                             " 000102");           // bytes past the last end mark

// A game of sound 4 alone, in dir/game.
void game_of(const temp_dir& dir, const bytes& sound)
{
    fs::create_directory(dir / "game");
    game_builder(2).add(3, 4, 0, sound).write(dir / "game");
}

// Gets a sound as JSON, puts the same JSON back, and compares the object sndgame then extracts
// with the one the game was built from. The same JSON saved under a free number shows what
// survives without the stored object at that number.
TEST(SndstudioSound, EveryBitOfAStoredSoundSurvivesAGetAndAPut)
{
    struct stored {
        std::string label;
        bytes object;
        json raws;          // [channel index, note index, raw] of each note that carries one
        // For the odd layout this is false: under its own number it must come back as stored,
        // under number 9 its JSON alone has to match.
        bool back_to_back;  // so that a copy as another number is the same bytes too
    };
    const std::vector<stored> cases = {
        {"a raw register byte", raw_register, json::parse(R"([[0, 1, "18004f0e91"]])"), true},
        {"noise bytes sndpack never writes", silent_noise,
         json::parse(R"([[3, 0, "1e000000ff"], [3, 1, "1e0007e4f3"]])"), true},
        {"an odd layout", odd_layout, json::array(), false},
    };
    for (const stored& c : cases) {
        SCOPED_TRACE(c.label);
        temp_dir dir;
        game_of(dir, c.object);
        studio s(dir);
        httplib::Result got = s.get("/api/sound/4");
        ASSERT_EQ(got->status, 200);
        json sound = json::parse(got->body);
        // Collected by channel, then by note, both counted from 0, which is the order the expected
        // lists are written in. Comparing the whole list also catches a raw on a note that should
        // carry none, such as the first note of raw_register.
        json raws = json::array();
        for (std::size_t k = 0; k < 4; k++)
            for (std::size_t i = 0; i < sound["channels"][k].size(); i++)
                if (sound["channels"][k][i].contains("raw"))
                    raws.push_back({k, i, sound["channels"][k][i]["raw"]});
        EXPECT_EQ(raws, c.raws);

        ASSERT_EQ(s.send("PUT", "/api/sound/4", sound.dump())->status, 200);
        EXPECT_EQ(extracted(dir, 4), text_of(c.object));
        // The game holds sound 4 alone, so number 9 is new and has no earlier object to take a
        // layout from.
        ASSERT_EQ(s.send("PUT", "/api/sound/9", sound.dump())->status, 200);
        if (c.back_to_back) {
            EXPECT_EQ(extracted(dir, 9), text_of(c.object));
        }
        // The copy's JSON must equal the first one entirely, raws included.
        EXPECT_EQ(json::parse(s.get("/api/sound/9")->body), sound);
    }
}

// A note's raw bytes count while they agree with its fields. Once the count is edited, the fields
// decide, whether the old raw was dropped or left in, and both cases must give the same object.
TEST(SndstudioSound, AnEditedNoteIsPackedFromItsFields)
{
    // raw_register with its second note's count 254 made 300: 00hh hhhh = 0x12, latch 1000 1100.
    bytes edited = raw_register;
    const bytes packed = hex("1800 12 8c 91");
    // The second note starts at byte 13, after 8 bytes of header and the 5 of the first note. Its
    // count 300 is 18 * 16 + 12, hence 0x12 and the low four bits 1100. Five bytes replace five,
    // so no channel offset moves.
    std::copy(packed.begin(), packed.end(), edited.begin() + 13);
    struct edit {
        std::string label;
        json raw;  // null: none
        int status;
        std::string error;
    };
    // The two accepted cases share one expected object; the refused one has four bytes, and its
    // message counts channels and notes from 1, where the JSON indexes below count from 0.
    const std::vector<edit> cases = {
        {"its raw dropped, as the page does", nullptr, 200, ""},
        {"its raw left, no longer its fields", "18004f0e91", 200, ""},
        {"a raw that is no five bytes", "18004f0e", 400,
         "channel 1, note 2: \"raw\" must be the note's five bytes in ten hex digits"},
    };
    temp_dir dir;
    game_of(dir, raw_register);
    studio s(dir);
    json sound = json::parse(s.get("/api/sound/4")->body);
    for (const edit& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case edits a fresh copy and saves it as sound 5, so sound 4 stays as it was opened
        // and no case builds on the one before.
        json changed = sound;
        json& note = changed["channels"][0][1];
        note["count"] = 300;
        // The note came with a raw of its own, so it is removed first; otherwise the case without
        // one would send the old bytes after all.
        note.erase("raw");
        if (!c.raw.is_null())
            note["raw"] = c.raw;
        httplib::Result put = s.send("PUT", "/api/sound/5", changed.dump());
        ASSERT_EQ(put->status, c.status) << put->body;
        if (c.status == 200) {
            EXPECT_EQ(extracted(dir, 5), text_of(edited));
        } else {
            EXPECT_EQ(json::parse(put->body)["error"], c.error);
        }
    }
}

// Takes ETags from a running studio, changes the game with sndgame behind its back, and expects
// each request with an outdated condition to get 412 and leave the game's files alone. Then the
// same kinds of request go through with conditions that hold.
TEST(SndstudioSound, ASoundChangedSinceItWasOpenedIsNotOverwritten)
{
    temp_dir dir;
    game_lay(dir);
    studio s(dir);
    // Its ETag, in the list too, of the bytes the game holds.
    httplib::Result one = s.get("/api/sound/1");
    const std::string opened = one->get_header_value("ETag");
    // Sound 1 of game_lay is made again here from the same arguments, so the tag can be worked out
    // without asking the studio.
    EXPECT_EQ(opened, fnv_tag(text_of(random_sound(31, 8))));
    json listed = json::parse(s.get("/api/game")->body)["sounds"];
    EXPECT_EQ(listed[0]["etag"], opened);
    EXPECT_EQ(listed[0]["bytes"], random_sound(31, 8).size());
    // Sound 3 starts as a copy of sound 1, and its tag is taken from the answer to the save, not
    // from a later get.
    const std::string three = s.send("PUT", "/api/sound/3", one->body)->get_header_value("ETag");

    // Changed by sndgame meanwhile: sound 1 put, sound 3 deleted.
    file_write(dir / "other.aso", text_of(random_sound(77, 3)));
    ASSERT_EQ(tool_run(SNDGAME, {"-g", "game", "-p", "1", "-i", "other.aso"}, dir.path().string()).status, 0);
    ASSERT_EQ(tool_run(SNDGAME, {"-g", "game", "-d", "3"}, dir.path().string()).status, 0);
    // Taken after sndgame's changes: the conflicts must leave the game as sndgame left it, not as
    // the studio first saw it.
    auto before = snapshot(dir / "game");
    struct conflict {
        std::string method, route;
        httplib::Headers headers;
        std::string error;
    };
    // The cases cover a sound with other bytes now, a sound that is gone, and a number thought
    // free that is taken. If-None-Match with * asks that there be no such sound, and sound 2 is
    // there.
    const std::vector<conflict> conflicts = {
        {"PUT", "/api/sound/1", {{"If-Match", opened}}, "sound 1 has changed since it was opened"},
        {"DELETE", "/api/sound/1", {{"If-Match", opened}}, "sound 1 has changed since it was opened"},
        {"PUT", "/api/sound/3", {{"If-Match", three}}, "sound 3 has changed since it was opened"},
        {"PUT", "/api/sound/2", {{"If-None-Match", "*"}}, "sound 2 exists now"},
    };
    for (const conflict& c : conflicts) {
        SCOPED_TRACE(c.method + " " + c.route + " " + c.headers.begin()->second);
        httplib::Result r = s.send(c.method, c.route, c.method == "PUT" ? one->body : "", c.headers);
        ASSERT_EQ(r->status, 412);
        EXPECT_EQ(json::parse(r->body)["error"], c.error);
        EXPECT_EQ(snapshot(dir / "game"), before);
    }

    // Opened again, it saves, and answers with the new ETag; a free number
    // stays free until saved.
    json sound = json::parse(one->body);
    sound["channels"][0][0]["att"] = 9;
    // The tag is asked for anew, so it names the bytes sndgame put there and the condition holds.
    httplib::Result put = s.send("PUT", "/api/sound/1", sound.dump(), {{"If-Match", s.get("/api/sound/1")->get_header_value("ETag")}});
    ASSERT_EQ(put->status, 200) << put->body;
    // The answer's tag must be that of the bytes now in the game, as sndgame reads them, so that a
    // client can go on editing without another get.
    EXPECT_EQ(put->get_header_value("ETag"), fnv_tag(extracted(dir, 1)));
    EXPECT_EQ(put->get_header_value("ETag"), s.get("/api/sound/1")->get_header_value("ETag"));
    // sndgame deleted sound 3 above, so the number is free and the condition holds.
    EXPECT_EQ(s.send("PUT", "/api/sound/3", one->body, {{"If-None-Match", "*"}})->status, 200);
    // The tag from the save itself serves as the condition of the next request.
    EXPECT_EQ(s.send("DELETE", "/api/sound/1", "", {{"If-Match", put->get_header_value("ETag")}})->status, 200);
    // Without either, as before: the last save wins.
    EXPECT_EQ(s.send("PUT", "/api/sound/2", one->body)->status, 200);
}

// Packs the script with sndpack to get the object whose hash the tag must be. A hash of the
// script's text would fail the first comparison.
TEST(SndstudioSound, AFilesETagIsOfItsSoundAsAnObject)
{
    temp_dir dir;
    file_write(dir / "song.ass", "tone\na, 254, 0, 30\n");
    ASSERT_EQ(tool_run(SNDPACK, {"-i", "song.ass", "-o", "song.aso"}, dir.path().string()).status, 0);
    studio s(dir, {"-i", "song.ass"});
    httplib::Result got = s.get("/api/sound/0");
    const std::string opened = got->get_header_value("ETag");
    EXPECT_EQ(opened, fnv_tag(file_read(dir / "song.aso")));
    EXPECT_EQ(json::parse(s.get("/api/game")->body)["sounds"][0]["etag"], opened);

    file_write(dir / "song.ass", "tone\na, 127, 0, 30\n");  // changed in an editor meanwhile
    // The file now holds count 127, so the old tag no longer fits; the refusal must leave the
    // editor's text in place.
    EXPECT_EQ(s.send("PUT", "/api/sound/0", got->body, {{"If-Match", opened}})->status, 412);
    EXPECT_EQ(file_read(dir / "song.ass"), "tone\na, 127, 0, 30\n");
    httplib::Result put = s.send("PUT", "/api/sound/0", got->body, {{"If-Match", s.get("/api/sound/0")->get_header_value("ETag")}});
    ASSERT_EQ(put->status, 200);
    // The first sound is back, so its object and with it the first tag are back too, however the
    // script is now worded.
    EXPECT_EQ(put->get_header_value("ETag"), opened);
}

// Adds a directory entry that points outside its volume, then follows it through the list, a
// refused save, the clearing and a save that works.
TEST(SndstudioSound, ADamagedEntryIsListedAndClearedAndTheGameThenSaves)
{
    temp_dir dir;
    game_lay(dir);
    std::string snddir = file_read(dir / "game/SNDDIR");
    // The length 3 is given because the entry holds zero bytes, at which a plain literal would be
    // cut short. The directory ends with sound 2, so the three bytes appended become the entry of
    // sound 3.
    file_write(dir / "game/SNDDIR", snddir + std::string("\x0F\x00\x00", 3));  // sound 3 past the end of VOL.0
    studio s(dir);
    json listed = json::parse(s.get("/api/game")->body)["sounds"];
    ASSERT_EQ(listed.size(), 3u);
    // Compared as a whole object: a damaged entry has its number and the fault, and neither an
    // ETag nor a size.
    EXPECT_EQ(listed[2], json({{"number", 3}, {"fault", "damaged: offset 0xF0000 lies past the end of VOL.0"}}));

    const std::string sound = s.get("/api/sound/1")->body;
    auto before = snapshot(dir / "game");
    // Sound 7 has nothing to do with the damaged entry, yet the save is refused: one damaged sound
    // entry blocks saving to the game until it is cleared.
    httplib::Result refused = s.send("PUT", "/api/sound/7", sound);
    EXPECT_EQ(refused->status, 409);
    EXPECT_EQ(json::parse(refused->body)["error"],
              "the game is damaged, nothing changed: sound 3: offset 0xF0000 lies past the end of VOL.0; clear a "
              "damaged sound entry to save");
    EXPECT_EQ(snapshot(dir / "game"), before);

    // Sent without If-Match, as the list gave no tag for this entry.
    ASSERT_EQ(s.send("DELETE", "/api/sound/3", "")->status, 200);
    EXPECT_EQ(file_read(dir / "game/VOL.0"), before["VOL.0"]);  // nothing appended
    // Clearing writes FF FF FF, the mark of an unused entry, over the three bytes; the directory
    // keeps its length and the entries before it.
    EXPECT_EQ(file_read(dir / "game/SNDDIR"), snddir + "\xFF\xFF\xFF");
    // The very request refused above now passes, although number 7 lies past the directory's four
    // entries.
    EXPECT_EQ(s.send("PUT", "/api/sound/7", sound)->status, 200);
    EXPECT_EQ(json::parse(s.get("/api/sound/7")->body), json::parse(sound));
}

// Sends one oversized sound to the save route and to three exports of a game's studio, and expects
// the same status and the same message from each.
TEST(SndstudioSound, ExportRefusesWhatSaveRefuses)
{
    // 66,436 bytes: channel 4 starts within a header word's reach, the object ends past a resource's.
    json tone = json::array(), noise = json::array();
    // With 13,000 tone notes and 284 noise notes the size is 8 + 13,284 * 5 + 4 * 2 = 66,436
    // bytes. Channel 4 starts at 8 + 65,000 + 3 * 2 = 65,014, which a 16-bit header word can still
    // hold, so the total size is what has to be checked. Counts run from 100 to 999, within the
    // format's 1023, so no single note is at fault.
    for (int i = 0; i < 13000; i++)
        tone.push_back({{"ticks", 1}, {"count", 100 + i % 900}, {"att", 0}});
    for (int i = 0; i < 284; i++)
        noise.push_back({{"ticks", 1}, {"white", true}, {"rate", i % 4}, {"att", 0}});
    const std::string large = json({{"channels", {tone, json::array(), json::array(), noise}}}).dump();
    temp_dir dir;
    game_lay(dir);
    studio s(dir);
    auto before = snapshot(dir / "game");
    for (const std::string route : {"/api/sound/7", "/api/export?kind=aso", "/api/export?kind=ass",
                                    "/api/export?kind=wav"}) {
        SCOPED_TRACE(route);
        // Saving is a PUT and exporting a POST, told apart by how the route begins.
        httplib::Result r = s.send(route.rfind("/api/sound", 0) == 0 ? "PUT" : "POST", route, large);
        ASSERT_EQ(r->status, 400);
        EXPECT_EQ(json::parse(r->body)["error"], "sound too large for a resource: 66436 bytes, at most 65535");
    }
    EXPECT_EQ(snapshot(dir / "game"), before);
}

TEST(SndstudioSound, TheGameGivesThePageTheChipsAndTheFormatsNumbers)
{
    // max_count is the largest ten-bit number, six bits in the high byte and four in the latch.
    // max_ticks stops one short of 65535, since a note beginning with FF FF would read as the end
    // mark.
    const json limits = json::parse(R"({"frequency_constant": 111860, "max_count": 1023, "silent": 15,
        "max_ticks": 65534, "max_bytes": 65535, "header_bytes": 8, "note_bytes": 5, "end_mark_bytes": 2,
        "ticks_per_second": 60, "noise_rates": 4, "grid_ticks": {"least": 1, "most": 60, "unset": 15},
        "grid_steps": {"least": 1, "most": 64, "unset": 4}})");
    temp_dir dir;
    game_lay(dir);
    file_write(dir / "song.ass", "tone\na, 254, 0, 30\n");
    // The numbers must be the same whether the studio has a game or a single file open.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-g", "game"}, {"-i", "song.ass"}}) {
        SCOPED_TRACE(args[0]);
        studio s(dir, args);
        EXPECT_EQ(json::parse(s.get("/api/game")->body)["limits"], limits);
    }
}


// A studio opened on a file has one sound, number 0. Each case sends a request that makes sense
// for a game, and the script must come through them all unchanged.
TEST(SndstudioSound, AFileRefusesWhatOnlyAGameHolds)
{
    temp_dir dir;
    const std::string script = "tone\na, 254, 0, 30\n";
    file_write(dir / "song.ass", script);
    studio s(dir, {"-i", "song.ass"});
    const std::string sound = s.get("/api/sound/0")->body;
    // Another number is 404 for GET and PUT, but DELETE gives 400 with the same message for 0 and
    // 1: the refusal does not depend on the number.
    const struct {
        const char* method;
        const char* route;
        int status;
        const char* error;
    } cases[] = {
        {"GET", "/api/sound/1", 404, "the file holds one sound, number 0"},
        {"PUT", "/api/sound/1", 404, "the file holds one sound, number 0"},
        {"DELETE", "/api/sound/0", 400, "a file holds its one sound: there is nothing to delete"},
        {"DELETE", "/api/sound/1", 400, "a file holds its one sound: there is nothing to delete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.route);
        // The body sent is the file's own valid sound, so a refused PUT is refused for its number
        // and not for what it carries.
        httplib::Result r = std::string(c.method) == "GET" ? s.get(c.route) : s.send(c.method, c.route, sound);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(json::parse(r->body)["error"], c.error);
    }
    // Compared as text, so even rewriting the same sound in other words would show.
    EXPECT_EQ(file_read(dir / "song.ass"), script);

    // A file is no resource: its export takes a sound of 66,436 bytes.
    json tone = json::array(), noise = json::array();
    // Built like the sound that a game's studio refuses to export: 8 + 13,284 * 5 + 8 bytes.
    for (int i = 0; i < 13000; i++)
        tone.push_back({{"ticks", 1}, {"count", 100 + i % 900}, {"att", 0}});
    for (int i = 0; i < 284; i++)
        noise.push_back({{"ticks", 1}, {"white", true}, {"rate", i % 4}, {"att", 0}});
    httplib::Result large =
        s.send("POST", "/api/export?kind=aso", json({{"channels", {tone, json::array(), json::array(), noise}}}).dump());
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 200) << large->body;
    // The exact size shows that the object was written whole, not cut at 65,535 bytes.
    EXPECT_EQ(large->body.size(), 66436u);
}

}  // namespace
