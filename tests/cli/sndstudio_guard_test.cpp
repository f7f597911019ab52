// sndstudio beside its neighbours: connections that are idle or slow,
// renders at once and ones whose client leaves, bodies past the limit or
// encoded, the headers of every answer, names that are no UTF-8 or hold
// control characters, a game that may not be written, and writers of one
// game in several programs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/cli/studio_client.h"
#include "tests/support/files.h"
#include "tests/support/gzipped.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace studio_test;
using steady = std::chrono::steady_clock;

// A sound of a few notes in every channel, different for each seed.
json sound_seeded(int seed)
{
    // The same seed gives the same JSON, so a test can save a sound and later build it again to
    // compare. Each channel gets 3 to 7 notes, by seed % 5.
    json channels = json::array();
    for (int k = 0; k < 4; k++) {
        json notes = json::array();
        for (int i = 0; i < 3 + seed % 5; i++) {
            // From 0 to 999, which keeps the fields below in range: 1 to 90 ticks, so no note is
            // empty, counts of 1 to 1,000 and noise rates of 0 to 3. Seed 1 gives 37 for the first
            // note of channel 1, so 38 ticks and a count of 38.
            int value = (seed * 37 + k * 101 + i * 13) % 1000;
            if (k == 3)
                notes.push_back({{"ticks", 1 + value % 90}, {"white", i % 2 == 0}, {"rate", value % 4}, {"att", i}});
            else
                notes.push_back({{"ticks", 1 + value % 90}, {"count", 1 + value}, {"att", (i + k) % 16}});
        }
        channels.push_back(notes);
    }
    return {{"channels", channels}};
}

// Whether the studio closes fd within wait: it reads the end, or a reset.
bool closed_within(int fd, std::chrono::milliseconds wait)
{
    // The deadline is set once, so bytes that arrive in the meantime don't lengthen the wait.
    steady::time_point until = steady::now() + wait;
    char block[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - steady::now()).count();
        pollfd p{fd, POLLIN, 0};
        // Nothing to read before the deadline, or a failed poll, counts as still open.
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
            return false;
        // A result of 0 is the studio's end of the connection and a negative one a reset. Bytes of
        // an answer are thrown away and the wait goes on.
        if (::recv(fd, block, sizeof block, MSG_DONTWAIT) <= 0)
            return true;
    }
}

TEST(SndstudioGuard, IdleAndSlowConnectionsHoldUpNoRequestAndAreClosed)
{
    temp_dir dir;
    game_lay(dir);
    studio s(dir);
    // More of each than the studio has threads at first.
    constexpr int idle_count = 12, slow_count = 12;
    // Kept apart because they are closed by different rules: the idle ones never send a byte, the
    // slow ones never fall silent.
    std::vector<int> idle, slow;
    for (int i = 0; i < idle_count; i++)
        idle.push_back(connected(s.port));
    for (int i = 0; i < slow_count; i++)
        slow.push_back(connected(s.port));
    // A byte of a head each second, never silent long enough to be closed for it.
    const std::string head = "GET /api/game HTTP/1.1\r\n" + s.raw_head() + "\r\n";
    // Set by the test and read in the thread that trickles, hence atomic.
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        for (std::size_t i = 0; i < head.size() && !stop; i++) {
            // The studio closes these while the thread still writes to them. MSG_NOSIGNAL makes
            // such a send fail instead of raising SIGPIPE, which would end the test program.
            for (int fd : slow)
                ::send(fd, &head[i], 1, MSG_NOSIGNAL);
            // The second is slept in tenths, so the thread notices stop soon and the join below
            // doesn't wait long.
            for (int tenth = 0; tenth < 10 && !stop; tenth++)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // Gives the studio time to take up all 24 connections before it is asked anything.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        steady::time_point asked = steady::now();
        httplib::Result r = s.get("/api/game");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        // Well under the 2 s after which an idle connection is closed, so an answer that had to
        // wait for one to go would be too late.
        EXPECT_LT(steady::now() - asked, std::chrono::seconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Silent for 2 s, the idle ones are closed; the slow ones once their
    // head has taken 5 s.
    for (int fd : idle)
        EXPECT_TRUE(closed_within(fd, std::chrono::seconds(6)));
    // The trickle has to go on through this loop: were it stopped earlier, the slow ones could be
    // closed for their silence and the limit on the head would go untested.
    for (int fd : slow)
        EXPECT_TRUE(closed_within(fd, std::chrono::seconds(10)));
    stop = true;
    // Joined before the descriptors are closed, as the thread still sends on them and a closed
    // number may be given to another file.
    trickle.join();
    for (int fd : idle)
        ::close(fd);
    for (int fd : slow)
        ::close(fd);
    // With both kinds of connection gone, the studio still answers.
    EXPECT_EQ(s.get("/api/game")->status, 200);
}

TEST(SndstudioGuard, RendersRunAtOnceAndOneWhoseClientLeavesStops)
{
    temp_dir dir;
    game_lay(dir);
    // With -v the studio prints a line for each request, its route and status. That log is how the
    // test learns what became of a render whose client has left.
    studio s(dir, {"-g", "game", "-v"});
    // 59 minutes: seconds of work at least.
    std::string long_sound = sound_lasting(59LL * ticks_per_minute).dump();
    // A bare socket and not an httplib client, so that the test can hang up in the middle of the
    // answer.
    int left = connected(s.port);
    ASSERT_TRUE(sent(left, "POST /api/render?as=2.917 HTTP/1.1\r\n" + s.raw_head() +
                               "Content-Length: " + std::to_string(long_sound.size()) + "\r\n\r\n" + long_sound));

    // Two more at once beside it, answered while it renders.
    std::string sound = s.get("/api/sound/1")->body;
    // Sized before the threads start and not changed after, since each thread holds a reference to
    // its own element.
    std::vector<std::string> rendered(2);
    std::vector<std::thread> renders;
    for (std::string& body : rendered)
        renders.emplace_back([&s, &sound, &body] {
            // A client of its own for each thread: one client sends its requests one after
            // another, and the renders would not overlap.
            httplib::Client client("127.0.0.1", s.port);
            httplib::Result r = client.Post("/api/render?as=pc", {{"Authorization", "Bearer " + s.token},
                                                                  {"Origin", s.origin}},
                                            sound, "application/json");
            // Any failure leaves the body empty, which is checked on the test's own thread after
            // the join.
            body = r && r->status == 200 ? r->body : "";
        });
    for (std::thread& t : renders)
        t.join();
    EXPECT_FALSE(rendered[0].empty());
    // EXPECT_TRUE on the comparison keeps a failure from printing two whole renders.
    EXPECT_TRUE(rendered[0] == rendered[1]);
    // The long render has no line in the log yet, so the two short ones were answered beside it
    // and not after it.
    EXPECT_EQ(s.out().find("POST /api/render?as=2.917"), std::string::npos) << "the long render is done already";

    // Its client gone, the long one stops at its next block: 499, not 200.
    ::close(left);
    steady::time_point closed = steady::now();
    // The newline belongs to the text looked for, so the line must end with the status.
    std::string out = s.out_holding("POST /api/render?as=2.917 499\n");
    EXPECT_NE(out.find("POST /api/render?as=2.917 499\n"), std::string::npos) << out;
    EXPECT_LT(steady::now() - closed, std::chrono::seconds(5));
    // Stopping one render leaves the studio serving.
    EXPECT_EQ(s.get("/api/game")->status, 200);

    // Ended while one renders, the studio stops it and ends at once.
    int rendering = connected(s.port);
    ASSERT_TRUE(sent(rendering, "POST /api/render HTTP/1.1\r\n" + s.raw_head() + "Content-Length: " +
                                    std::to_string(long_sound.size()) + "\r\n\r\n" + long_sound));
    // Gives the studio time to read the body and begin the render before it is told to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    steady::time_point ended = steady::now();
    // A status of 0 means an orderly end, although a render was under way.
    EXPECT_EQ(s.end().status, 0);
    EXPECT_LT(steady::now() - ended, std::chrono::seconds(5));
    ::close(rendering);
}

// Unlike the render above, which is left before anything is read, these answers are under way when
// the client goes: 200 has been sent already, and the log still has to say 499.
TEST(SndstudioGuard, ALongRenderWhoseClientLeavesStopsEveryChannel)
{
    temp_dir dir;
    game_lay(dir);
    studio s(dir, {"-g", "game", "-v"});
    // An hour of every channel, written as it renders: the client takes the
    // first of it and leaves.
    const std::string sound = sound_lasting_everywhere(60LL * ticks_per_minute).dump();
    // Both routes send their samples while they render, one as four tracks and the other as a WAV
    // file.
    for (const std::string route : {"/api/pcm", "/api/export?kind=wav"}) {
        SCOPED_TRACE(route);
        int left = connected(s.port);
        ASSERT_TRUE(sent(left, "POST " + route + " HTTP/1.1\r\n" + s.raw_head() + "Content-Length: " +
                                   std::to_string(sound.size()) + "\r\n\r\n" + sound));
        std::string first;
        char block[4096];
        // Reads up to about 64 KiB, enough to show that samples flow, and stops early if the
        // connection ends or fails. The rest of the hour is never read.
        for (ssize_t got; first.size() < (64 << 10) && (got = ::recv(left, block, sizeof block, 0)) > 0;)
            first.append(block, static_cast<std::size_t>(got));
        EXPECT_EQ(status_line(first), "HTTP/1.1 200 OK");
        ::close(left);
        steady::time_point closed = steady::now();
        const std::string stopped = "POST " + route + " 499\n";
        EXPECT_NE(s.out_holding(stopped).find(stopped), std::string::npos) << s.out();
        // An hour of four channels would take longer than this, so a channel that went on
        // rendering would show as a late line.
        EXPECT_LT(steady::now() - closed, std::chrono::seconds(2));
        EXPECT_EQ(s.get("/api/game")->status, 200);
    }
}

TEST(SndstudioGuard, BodiesKeepTheLimitHoweverTheyComeAndNothingIsInflatedOrDeflated)
{
    temp_dir dir;
    game_lay(dir);
    studio s(dir);
    // Compared after each refused body: a refusal may leave no trace in the game's folder.
    auto before = snapshot(dir / "game");
    // Writes a body of x's in HTTP's chunked form: each chunk's size in hex on a line, its bytes,
    // and a chunk of size 0 to end. No Content-Length gives the total away, so the studio has to
    // count as it reads.
    auto chunked = [](std::size_t bytes) {
        constexpr std::size_t chunk = 1 << 20;
        std::string body;
        for (std::size_t done = 0; done < bytes; done += chunk) {
            // The last chunk takes what is left. One byte past 16 MiB is sixteen chunks of 100000
            // hex and one of 1.
            std::size_t n = std::min(chunk, bytes - done);
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            body += size + std::string(n, 'x') + "\r\n";
        }
        return body + "0\r\n\r\n";
    };
    const std::string sound = sound_seeded(1).dump();
    struct sent_body {
        std::string label, head, body;
        int status;
        std::string error;
    };
    const std::string put = "PUT /api/sound/7 HTTP/1.1\r\n";
    const std::string length = "Content-Length: " + std::to_string(sound.size()) + "\r\n";
    // A real gzip of a valid sound. A studio that inflated it would accept the save, and the
    // snapshot would show sound 7. The deflate and br cases send the plain sound under a false
    // label, so there the header alone is what is refused.
    const std::string zipped = gzipped(sound);
    const std::vector<sent_body> cases = {
        {"40 MiB chunked", "POST /api/import HTTP/1.1\r\nTransfer-Encoding: chunked\r\n", chunked(40 << 20), 413,
         "the body is past 16 MiB"},
        {"a byte past 16 MiB chunked", "POST /api/import HTTP/1.1\r\nTransfer-Encoding: chunked\r\n",
         chunked((16 << 20) + 1), 413, "the body is past 16 MiB"},
        {"gzip", put + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(zipped.size()) + "\r\n", zipped,
         415, "the studio takes a body as it is: Content-Encoding gzip is refused"},
        {"deflate", put + "Content-Encoding: deflate\r\n" + length, sound, 415,
         "the studio takes a body as it is: Content-Encoding deflate is refused"},
        {"br", put + "Content-Encoding: br\r\n" + length, sound, 415,
         "the studio takes a body as it is: Content-Encoding br is refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        int fd = connected(s.port);
        // The sender and the reading below both need a real descriptor.
        ASSERT_GE(fd, 0);
        // Sent from a thread of its own while the answer is read: the
        // studio answers as soon as the limit is past.
        std::thread sender([&] { sent(fd, c.head + s.raw_head() + "\r\n" + c.body); });
        std::string reply = received(fd);
        // Joined before the close, as the thread sends on fd and refers to this turn's c.
        sender.join();
        ::close(fd);
        // Twelve characters take in the version and the three digits, as in HTTP/1.1 413, and
        // leave out the reason phrase.
        EXPECT_EQ(status_line(reply).substr(0, 12), "HTTP/1.1 " + std::to_string(c.status)) << status_line(reply);
        EXPECT_EQ(json::parse(body_of(reply), nullptr, false).value("error", ""), c.error) << reply.substr(0, 500);
        EXPECT_EQ(snapshot(dir / "game"), before);
    }
    // As it is, the same body is taken.
    std::string reply = raw_request(s.port, put + "Content-Encoding: identity\r\n" + length + s.raw_head() +
                                                "Connection: close\r\n\r\n" + sound);
    EXPECT_EQ(status_line(reply), "HTTP/1.1 200 OK");
    // Compared as JSON and not as text, so spacing and the order of keys don't matter.
    EXPECT_EQ(json::parse(s.get("/api/sound/7")->body), json::parse(sound));

    // Nor are answers deflated, whatever the client offers: on the
    // loopback, compressing costs far more than it saves.
    for (const char* target : {"/", "/main.js", "/api/sound/7", "/api/game"}) {
        SCOPED_TRACE(target);
        std::string answer = raw_request(s.port, std::string("GET ") + target +
                                                     " HTTP/1.1\r\nAccept-Encoding: br, gzip, deflate\r\n" +
                                                     s.raw_head() + "Connection: close\r\n\r\n");
        EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
        // Only the head is searched, since a page's script may hold the same words in its body.
        EXPECT_EQ(answer.substr(0, answer.find("\r\n\r\n")).find("Content-Encoding"), std::string::npos);
    }
}

TEST(SndstudioGuard, EveryAnswerCarriesTheStudiosHeadersAndNoCookie)
{
    temp_dir dir;
    game_lay(dir);
    studio s(dir);
    // The token as a header of its own. Cases that leave it out show which routes need it: the
    // page's files don't, the interface does.
    const httplib::Headers token = s.bearer();
    const std::string past = "the studio renders at most 60:00 (sndrender renders any length)";
    struct asked {
        std::string label, method, route;
        httplib::Headers headers;
        std::string body;
        int status;
        // Empty where the test doesn't look at the wording; the answer must still hold an error
        // when it is refused.
        std::string error;  // where it matters
    };
    // One answer at least of each kind, as a header set only on the usual path would be missing
    // from a 404 or a 413. A single tick past the hour is refused too, and shown as 1:00:01
    // because the time is rounded up to a whole second.
    const std::vector<asked> cases = {
        {"the page", "GET", "/", {}, "", 200, ""},
        {"a page file", "GET", "/index.html", {}, "", 200, ""},
        {"the interface", "GET", "/api/game", token, "", 200, ""},
        {"no token", "GET", "/api/game", {}, "", 403, "refused: the studio's token is needed"},
        {"a cookie alone", "GET", "/api/game", {{"Cookie", "sndstudio=" + s.token}}, "", 403,
         "refused: the studio's token is needed"},
        {"the page at another host", "GET", "/", {{"Host", "rebound.example:" + std::to_string(s.port)}}, "", 403, ""},
        {"no such route", "GET", "/api/nothing", token, "", 404, ""},
        {"no such file", "GET", "/nothing.js", {}, "", 404, ""},
        {"not JSON", "PUT", "/api/sound/7", token, "{", 400, "the body is not JSON"},
        {"two hours rendered", "POST", "/api/render", token, sound_lasting(120LL * ticks_per_minute).dump(), 413,
         "the sound plays 2:00:00; " + past},
        {"a tick past an hour exported as WAV", "POST", "/api/export?kind=wav", token,
         sound_lasting(60LL * ticks_per_minute + 1).dump(), 413, "the sound plays 1:00:01; " + past},
        {"44 of the longest notes", "POST", "/api/render?as=2.917", token, sound_lasting(44LL * most_ticks).dump(), 413,
         "the sound plays 13:20:59; " + past},
        {"gzip", "PUT", "/api/sound/7", [&] { auto h = token; h.emplace("Content-Encoding", "gzip"); return h; }(),
         gzipped("{}"), 415, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        httplib::Headers headers = c.headers;
        // Requests that change or render something carry the studio's origin here, so that they
        // fail for the reason under test and not for want of it.
        if (c.method != "GET")
            headers.emplace("Origin", s.origin);
        steady::time_point asked_at = steady::now();
        // Sent through the client directly, because these cases choose their own headers, even a
        // missing token or another Host.
        httplib::Result r = c.method == "GET"   ? s.client->Get(c.route, headers)
                            : c.method == "PUT" ? s.client->Put(c.route, headers, c.body, "application/json")
                                                : s.client->Post(c.route, headers, c.body, "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
        EXPECT_EQ(r->get_header_value("Content-Security-Policy"),
                  "default-src 'self'; frame-ancestors 'none'");
        EXPECT_EQ(r->get_header_value("X-Frame-Options"), "DENY");
        EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(r->get_header_value("Referrer-Policy"), "no-referrer");
        EXPECT_FALSE(r->has_header("Set-Cookie"));
        // httplib can add this header with the text of an exception that escapes a handler, so its
        // absence shows that errors are answered by the studio itself.
        EXPECT_FALSE(r->has_header("EXCEPTION_WHAT"));
        if (c.status >= 400) {
            EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
            // Parsed without exceptions: a body that is no JSON has no error member and fails the
            // next check, which prints it.
            json error = json::parse(r->body, nullptr, false);
            ASSERT_TRUE(error.contains("error")) << r->body;
            if (!c.error.empty()) {
                EXPECT_EQ(error["error"], c.error);
            }
        }
        // The length can be added up from the notes, so a refusal needs no rendering and has to
        // come quickly.
        if (c.status == 413) {  // before any work
            EXPECT_LT(steady::now() - asked_at, std::chrono::seconds(2));
        }
    }
}

TEST(SndstudioGuard, TheGameIsListedInUtf8WithItsLeftoversWhateverItsFolderIsCalled)
{
    temp_dir dir;
    // The byte E9 followed by u is no valid UTF-8, so the name can't be put into JSON as it
    // stands.
    const std::string latin1 = "j\xe9u";  // "jeu" with an e-acute in Latin-1
    game_lay(dir, latin1);
    // Shaped like a file that a write left behind; its 300 bytes have to be reported with its
    // name.
    file_write(dir / (latin1 + "/.VOL.0.AbC12z"), std::string(300, 'x'));
    studio s(dir, {"-g", latin1});
    httplib::Result r = s.get("/api/game");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    json game = json::parse(r->body);  // throws where the body is not UTF-8
    // EF BF BD is U+FFFD, the replacement character, in place of the one bad byte. The letters
    // around it are kept.
    EXPECT_EQ(game["folder"], "j\xef\xbf\xbdu");
    EXPECT_EQ(game["leftovers"], json::parse(R"([{"name": ".VOL.0.AbC12z", "bytes": 300}])"));
    // The leftover is listed apart and doesn't count as a sound.
    EXPECT_EQ(game["sounds"].size(), 2u);
}

TEST(SndstudioGuard, EveryMessageShowsANameWithItsControlCharactersEscaped)
{
    // Printed raw, the ESC sequence would turn a terminal's text red and BEL would ring it. The
    // backslash is there because it has to be doubled, or an escaped byte could not be told from a
    // name that really holds those characters.
    const std::string name = "x\x1b[31m\a\\y";          // ESC, BEL and a backslash
    const std::string shown = "x\\x1B[31m\\x07\\\\y";  // as the request log shows it
    temp_dir dir;
    game_lay(dir);
    file_write(dir / (name + ".mid"), file_read(EXAMPLES "/tune.mid"));
    file_write(dir / (name + ".wav"), "RIFF" + std::string(4, '\x10') + "WAVEfmt " + std::string(40000, '\xFF'));
    // The length is given because the second byte is a NUL, at which a plain literal would end.
    file_write(dir / (name + ".bin"), std::string("\x10\x00\x30", 3));
    file_write(dir / (name + ".typo"), "tone\nx, 254, 0, 30\n");
    file_write(dir / (name + ".txt"), "buy milk\n");
    // Each file leads to a different message, and the last three cases put the name in a missing
    // input, a missing folder and an option's value. The whole output is compared, so a raw
    // control character anywhere in it fails.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-i", name + ".mid"},
         "main(): " + shown + ".mid is a MIDI file: sndimport turns it into a script, which sndstudio -i edits\n"},
        {{"-i", name + ".wav"}, "main(): " + shown + ".wav is a WAV file: sndstudio -i edits a script or a sound object\n"},
        {{"-i", name + ".bin"}, "main(): " + shown + ".bin is neither a sound object (input is too short for a sound "
                                "object) nor a script: byte 0 (0x10) is no text\n"},
        {{"-i", name + ".typo"}, "main(): " + shown + ".typo is neither a sound object nor a script sndpack compiles: "
                                 "invalid note type 'x' @ 2\n"},
        {{"-i", name + ".txt"}, "main(): " + shown + ".txt is neither a sound object nor a script: no line starts a "
                                "tone or noise channel\n"},
        {{"-i", "no" + name}, "main(): unable to open input \"no" + shown + "\": No such file or directory\n"},
        {{"-g", "no" + name}, "main(): unable to open the game folder \"no" + shown + "\"\n"},
        {{"-g", "game", "-p", name}, "param_check(): -p " + shown + ": ports are 1 to 65535\n"},
    };
    for (const auto& [args, out] : cases) {
        SCOPED_TRACE(args_label(args));
        tool_result r = tool_run(SNDSTUDIO, args, dir.path().string());
        // What an exit status of -1 becomes in the eight bits a parent sees.
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, out);
    }
    // What -v says of a file's save.
    file_write(dir / (name + ".ass"), "tone\na, 254, 0, 30\n");
    // With -i the studio edits a single file, which it serves as sound 0.
    studio s(dir, {"-i", name + ".ass", "-v"});
    // Saves back what was just read: the log line is of interest here, not a change to the sound.
    ASSERT_EQ(s.send("PUT", "/api/sound/0", s.get("/api/sound/0")->body)->status, 200);
    const std::string saved = "saved \"" + shown + ".ass\" as a script\n";
    EXPECT_NE(s.out_holding(saved).find(saved), std::string::npos) << s.out();
}

constexpr uid_t nobody = 65534;

// Runs the studio as an ordinary user where the tests run as root, who may
// write any file.
void as_nobody()
{
    // The group goes first, since a process that has given up root may no longer change it. Where
    // the tests don't run as root this does nothing.
    if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
        ::_exit(127);
}

// Whether user nobody may run program and enter folder; asked in a child,
// which does nothing between fork and exit that a signal handler may not.
bool nobody_reaches(const std::string& program, const std::string& folder)
{
    // Asked in a child because setuid can't be taken back: the test program itself has to stay
    // root.
    pid_t child = ::fork();
    if (child == 0) {
        // access() judges by the real user. Called by root, setuid changes the real user as well
        // as the effective one, so the answer is for nobody.
        bool reaches = ::setgid(nobody) == 0 && ::setuid(nobody) == 0 && ::access(program.c_str(), X_OK) == 0 &&
                       ::access(folder.c_str(), R_OK | X_OK) == 0;
        ::_exit(reaches ? 0 : 1);
    }
    int status = 0;
    // A failed fork, a failed wait and a child ended by a signal all count as no.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SndstudioGuard, AGameThatMayNotBeWrittenRefusesEveryChangeBeforeWritingAny)
{
    temp_dir dir;
    game_lay(dir);
    // Others may pass through the test's folder to reach the game, though this doesn't let them
    // list it.
    fs::permissions(dir.path(), fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(dir / "game", fs::perms::all);
    // VOL.0 and the folder stay writable, so SNDDIR is the only obstacle. A studio that wrote the
    // sound's data first and came to the directory after would change VOL.0, and the snapshot
    // would show it.
    fs::permissions(dir / "game/VOL.0", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                            fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    fs::permissions(dir / "game/SNDDIR", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Root runs a copy of the studio as nobody, from a folder of the test's
    // own: the build's folder may be one only its owner enters.
    std::string program = SNDSTUDIO;
    if (::geteuid() == 0) {
        program = dir / "sndstudio";
        fs::copy_file(SNDSTUDIO, program);
        fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
        // Modes inside dir don't help if a folder above it is closed to nobody; then the case
        // can't be tried and is skipped.
        if (!nobody_reaches(program, dir / "game"))
            GTEST_SKIP() << "user nobody may not enter " << dir.path() << " (TMPDIR in a private folder?)";
    }
    studio s(dir, {"-g", "game"}, as_nobody, program);
    auto before = snapshot(dir / "game");
    const std::string refused = "unable to write \"game/SNDDIR\": Permission denied";
    // Three kinds of change: a save to sound 7, a save to sound 1 and a removal. All have to meet
    // the same refusal.
    for (const auto& [method, route] : {std::pair<std::string, std::string>{"PUT", "/api/sound/7"},
                                        {"PUT", "/api/sound/1"},
                                        {"DELETE", "/api/sound/2"}}) {
        SCOPED_TRACE(method + " " + route);
        httplib::Result r = s.send(method, route, method == "PUT" ? sound_seeded(2).dump() : "");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 409);
        EXPECT_EQ(json::parse(r->body)["error"], refused);
        EXPECT_EQ(snapshot(dir / "game"), before);
    }
    // What is wrong with the request itself is 400, for both.
    EXPECT_EQ(s.send("PUT", "/api/sound/7", "{")->status, 400);
    // 300 is refused as a number before the question of writing comes up, hence 400 and not 409.
    EXPECT_EQ(s.send("DELETE", "/api/sound/300", "")->status, 400);
}

TEST(SndstudioGuard, AStudioThatEndsSilentlyIsReportedAtOnceWithItsStatus)
{
    temp_dir dir;
    game_lay(dir);
    // Taken before the start, as the point is that the failure is reported at once and not after a
    // wait for an address.
    auto started = std::chrono::steady_clock::now();
    try {
        studio s(dir, {"-g", "game"}, [] {}, dir / "no-such-program");
        ADD_FAILURE() << "a program that cannot start gave an address";
    } catch (const std::runtime_error& e) {
        // Nothing follows the colon, where the studio's output would stand, as the program printed
        // nothing. 127 is the status shells also use for a command that can't be found.
        EXPECT_STREQ(e.what(), "the studio ended before it printed its address, status 127 (signal 0): ");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(SndstudioGuard, AGameHeldByAnotherProgramIsWaitedForThenRefusedByTheStudioAndSndgame)
{
    temp_dir dir;
    game_lay(dir);
    studio s(dir);
    // The lock is taken on the game's folder itself, so the test can stand in for another program
    // with a plain flock.
    int held = ::open((dir / "game").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    // Let go after a while: the save was waiting, and then writes.
    std::thread release([held] {
        // Much shorter than the 10 s the tools wait, so the save has to succeed and not be
        // refused.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::flock(held, LOCK_UN);
    });
    EXPECT_EQ(s.send("PUT", "/api/sound/7", sound_seeded(3).dump())->status, 200);
    release.join();
    // The save that waited was written whole, and not only answered with 200.
    EXPECT_EQ(json::parse(s.get("/api/sound/7")->body), sound_seeded(3));

    // Held throughout: a save and sndgame -p, waiting at once, are each
    // refused after the tools' wait, nothing written; reads go on meanwhile.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    auto before = snapshot(dir / "game");
    // Packed beforehand, so that the thread below does nothing but wait for the game.
    tool_result put = tool_run(SNDPACK, {"-i", EXAMPLES "/scale.ass", "-o", "in.aso"}, dir.path().string());
    ASSERT_EQ(put.status, 0) << put.out;
    std::thread putting([&] { put = tool_run(SNDGAME, {"-g", "game", "-p", "9", "-i", "in.aso"}, dir.path().string()); });
    int status = 0;
    std::string error;
    // Taken before the save starts, so the wait measured below can't come out shorter than it was.
    steady::time_point saved = steady::now();
    std::thread save([&] {
        httplib::Result r = s.send("PUT", "/api/sound/8", sound_seeded(4).dump());
        // -1 marks a request without an answer, which no status can be mistaken for.
        status = r ? r->status : -1;
        error = r ? json::parse(r->body, nullptr, false).value("error", "") : "";
    });
    // Lets the save and sndgame both reach the lock before the read is tried beside them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    steady::time_point asked = steady::now();
    httplib::Client other("127.0.0.1", s.port);  // the first waits on its save
    EXPECT_EQ(other.Get("/api/game", s.bearer())->status, 200);
    EXPECT_LT(steady::now() - asked, std::chrono::seconds(1));
    // Both threads are joined before status, error and put are read, as they are what the threads
    // write.
    save.join();
    putting.join();
    // The refusal may not come early: each has to have waited its full time for the lock.
    EXPECT_GE(steady::now() - saved, std::chrono::seconds(10));  // the tools' wait: 10 s
    EXPECT_EQ(status, 409);
    EXPECT_EQ(error, "the game is being changed by another program");
    EXPECT_EQ(put.status, 255);
    EXPECT_EQ(put.out, "main(): the game is being changed by another program\n");
    EXPECT_EQ(snapshot(dir / "game"), before);
    ::close(held);
}

TEST(SndstudioGuard, WritersInSeveralProgramsTakeTurnsAndEverySuccessIsInTheGame)
{
    struct writers {
        std::string label;
        int studios, sndgames;
    };
    // With two studios and three sndgames that makes 2 * 6 + 3 = 15 writes to one game.
    constexpr int saves_each = 6;
    for (const writers& w : {writers{"a studio and sndgame -p", 1, 4}, writers{"two studios", 2, 0},
                             writers{"two studios and sndgame -p", 2, 3}}) {
        SCOPED_TRACE(w.label);
        temp_dir dir;
        game_lay(dir);
        std::vector<std::unique_ptr<studio>> studios;
        for (int i = 0; i < w.studios; i++)
            studios.push_back(std::make_unique<studio>(dir));
        // Each write its own number and its own sound.
        std::vector<int> saved(static_cast<std::size_t>(w.studios * saves_each), 0);
        std::vector<std::thread> saving;
        for (int i = 0; i < w.studios; i++)
            saving.emplace_back([&, i] {
                for (int j = 0; j < saves_each; j++) {
                    // Studio i saves 6 numbers from 10 + 6 * i. The second studio's third save, i
                    // = 1 and j = 2, is sound 18 in slot 8. Two studios reach 21 at most, clear of
                    // sndgame's numbers from 100.
                    int n = 10 + i * saves_each + j;
                    httplib::Result r = studios[static_cast<std::size_t>(i)]->send(
                        "PUT", "/api/sound/" + std::to_string(n), sound_seeded(n).dump());
                    saved[static_cast<std::size_t>(i * saves_each + j)] = r ? r->status : -1;
                }
            });
        // Processes and not threads, started while the studios are saving, so that the lock is
        // contested between programs.
        std::vector<std::unique_ptr<tool_process>> putting;
        for (int i = 0; i < w.sndgames; i++) {
            std::string name = "in" + std::to_string(i) + ".aso";
            // random_sound is called again with the same seed and size below, to know what has to
            // come back.
            file_write(dir / name, text_of(random_sound(40 + static_cast<unsigned>(i), 30)));
            putting.push_back(std::make_unique<tool_process>(
                SNDGAME, std::vector<std::string>{"-g", "game", "-p", std::to_string(100 + i), "-i", name},
                dir.path().string()));
        }
        for (std::thread& t : saving)
            t.join();
        // Each sndgame has to succeed as well: taking turns means waiting, not being refused.
        for (auto& p : putting)
            EXPECT_EQ(p->wait().status, 0);
        for (std::size_t k = 0; k < saved.size(); k++)
            EXPECT_EQ(saved[k], 200) << k;

        // Every write that succeeded is there, whole.
        for (std::size_t k = 0; k < saved.size(); k++) {
            // The inverse of the numbering above: slot k holds the save of sound 10 + k.
            int n = 10 + static_cast<int>(k);
            ASSERT_EQ(tool_run(SNDGAME, {"-g", "game", "-x", std::to_string(n), "-o", "back.ass"},
                               dir.path().string()).status, 0) << n;
            // The first studio is asked for every sound, also those the second saved, so it has to
            // see what other programs have written.
            EXPECT_EQ(json::parse(studios[0]->get("/api/sound/" + std::to_string(n))->body), sound_seeded(n)) << n;
        }
        for (int i = 0; i < w.sndgames; i++) {
            ASSERT_EQ(tool_run(SNDGAME, {"-g", "game", "-x", std::to_string(100 + i), "-o", "back.aso"},
                               dir.path().string()).status, 0);
            // Compared byte for byte, since sndgame was given an object and gives one back.
            EXPECT_EQ(file_read(dir / "back.aso"), text_of(random_sound(40 + static_cast<unsigned>(i), 30))) << i;
        }
        tool_result listed = tool_run(SNDGAME, {"-g", "game", "-l"}, dir.path().string());
        EXPECT_EQ(listed.status, 0);
        // The listing covers what reading single sounds might miss: an entry spoilt by a
        // neighbour's write, or the mark of a write cut short.
        EXPECT_EQ(listed.out.find("damaged"), std::string::npos) << listed.out;
        EXPECT_EQ(listed.out.find("interrupted"), std::string::npos) << listed.out;
    }
}

}  // namespace
