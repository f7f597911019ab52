// sndstudio beside a neighbour that loads it: bodies that come slowly,
// with the token or without, while another client is answered; bodies
// that come in parts or stop; long renders abandoned or read to their
// end, against the studio's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/cli/studio_client.h"
#include "tests/support/files.h"

namespace {

using nlohmann::json;
using namespace studio_test;
using steady = std::chrono::steady_clock;

constexpr int frames_per_tick = 735;  // at 44,100 Hz

// AddressSanitizer holds freed memory back (its quarantine) and shadows
// what is used: the studio's memory is its own only without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool memory_its_own = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool memory_its_own = false;
#else
constexpr bool memory_its_own = true;
#endif
#else
constexpr bool memory_its_own = true;
#endif

// A field of /proc/PID/status in kB ("VmHWM": the most the process has held).
long status_kb(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// How often text is in the studio's output once it is there count times,
// or after wait.
int said_times(const studio& s, const std::string& text, int count, std::chrono::seconds wait)
{
    steady::time_point until = steady::now() + wait;
    for (;;) {
        std::string out = s.out();
        int times = 0;
        for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
            times++;
        if (times >= count || steady::now() >= until)
            return times;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(SndstudioLoad, SlowBodiesWithOrWithoutTheTokenHoldUpNoOtherClient)
{
    constexpr int slow_count = 100;                                // more than the studio's 32 workers
    constexpr auto byte_every = std::chrono::milliseconds(1500);  // within the 2 s of silence allowed
    constexpr int asked_count = 16;
    constexpr auto answered_within = std::chrono::seconds(1);
    temp_dir dir;
    game_lay(dir);
    studio s(dir);
    const std::string untokened = "Host: 127.0.0.1:" + std::to_string(s.port) + "\r\nOrigin: " + s.origin + "\r\n";
    struct slow_case {
        std::string label, head, status, error;
    };
    const std::vector<slow_case> cases = {
        {"to the page, without the token", "POST / HTTP/1.1\r\n" + untokened, "HTTP/1.1 403 Forbidden",
         "refused: the studio's token is needed"},
        {"to the interface, without the token", "POST /api/shape?as=2.917 HTTP/1.1\r\n" + untokened,
         "HTTP/1.1 403 Forbidden", "refused: the studio's token is needed"},
        {"to the interface, with the token", "POST /api/shape?as=2.917 HTTP/1.1\r\n" + s.raw_head(),
         "HTTP/1.1 408 Request Timeout",
         "the body came too slowly: the studio takes a body whole within 10 s, with no pause of 2 s"},
    };
    const std::string sound = s.get("/api/sound/1")->body;
    for (const slow_case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<int> slow;
        for (int i = 0; i < slow_count; i++) {
            slow.push_back(connected(s.port));
            ASSERT_GE(slow.back(), 0);
            ASSERT_TRUE(sent(slow.back(), c.head + "Content-Length: 100000\r\n\r\n"));
        }
        std::atomic<bool> stop{false};
        std::thread trickle([&] {
            for (steady::time_point next = steady::now(); !stop;) {
                if (steady::now() >= next) {
                    for (int fd : slow)
                        ::send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                    next += byte_every;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        // Another client meanwhile, on connections of its own: a read, and a
        // render of a body.
        steady::duration slowest{};
        for (int i = 0; i < asked_count; i++) {
            SCOPED_TRACE(i);
            httplib::Client other("127.0.0.1", s.port);
            httplib::Headers headers = {{"Authorization", "Bearer " + s.token}, {"Origin", s.origin}};
            steady::time_point asked = steady::now();
            httplib::Result r = i % 2 == 0 ? other.Get("/api/game", headers)
                                           : other.Post("/api/shape?as=2.917", headers, sound, "application/json");
            steady::duration took = steady::now() - asked;
            EXPECT_TRUE(r);
            EXPECT_EQ(r ? r->status : -1, 200);
            EXPECT_LT(took, answered_within);
            slowest = std::max(slowest, took);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        RecordProperty("slowest_ms_" + std::to_string(&c - cases.data()),
                       static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()));
        stop = true;
        trickle.join();
        // Each slow one refused before its body without the token, once late
        // with it; and closed.
        for (int fd : slow) {
            std::string reply = received(fd);
            ::close(fd);
            EXPECT_EQ(status_line(reply), c.status);
            EXPECT_EQ(json::parse(body_of(reply), nullptr, false).value("error", ""), c.error);
        }
    }
}

// The answers a raw reply holds, each sized by its Content-Length.
std::vector<std::string> answers_in(std::string reply)
{
    std::vector<std::string> answers;
    for (std::size_t head; (head = reply.find("\r\n\r\n")) != std::string::npos;) {
        std::size_t length = reply.find("Content-Length: ");
        std::size_t size = length < head ? std::stoul(reply.substr(length + 16)) : 0;
        answers.push_back(reply.substr(0, head + 4 + size));
        reply.erase(0, head + 4 + size);
    }
    return answers;
}

TEST(SndstudioLoad, ABodyThatComesInPartsIsAnsweredOnceAndOneThatStopsIsRefused)
{
    temp_dir dir;
    game_lay(dir);
    studio s(dir, {"-g", "game", "-v"});
    const std::string sound = s.get("/api/sound/1")->body, other = s.get("/api/sound/2")->body;
    const std::string shape = s.send("POST", "/api/shape?as=2.917", sound)->body;
    const std::size_t third = sound.size() / 3;
    ASSERT_GE(third, 16u);  // two hex digits at least, for a size line cut between them
    auto hex = [](std::size_t n) {
        char text[24];
        std::snprintf(text, sizeof text, "%zx\r\n", n);
        return std::string(text);
    };
    struct in_parts {
        std::string label, framing;
        std::vector<std::string> parts;
    };
    const std::vector<in_parts> cases = {
        {"sized", "Content-Length: " + std::to_string(sound.size()) + "\r\n",
         {sound.substr(0, third), sound.substr(third, third), sound.substr(2 * third)}},
        {"chunked, cut in a size line and in a chunk's data", "Transfer-Encoding: chunked\r\n",
         {hex(third).substr(0, 1),
          hex(third).substr(1) + sound.substr(0, third) + "\r\n" + hex(sound.size() - third) + sound.substr(third, third),
          sound.substr(2 * third) + "\r\n0\r\n\r\n"}},
    };
    // Each line is out before its connection is closed; the first, of a
    // client that keeps its connection, may come just after its answer.
    const std::string said = "POST /api/shape?as=2.917 200\n";
    int before = said_times(s, said, 1, std::chrono::seconds(5));
    for (const in_parts& c : cases) {
        SCOPED_TRACE(c.label);
        int fd = connected(s.port);
        ASSERT_TRUE(sent(fd, "POST /api/shape?as=2.917 HTTP/1.1\r\n" + s.raw_head() + c.framing + "\r\n"));
        for (std::size_t i = 0; i < c.parts.size(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // The last part with a request after it on the same connection.
            std::string next = i + 1 < c.parts.size() ? "" : "GET /api/sound/2 HTTP/1.1\r\n" + s.raw_head() +
                                                                 "Connection: close\r\n\r\n";
            ASSERT_TRUE(sent(fd, c.parts[i] + next));
        }
        std::vector<std::string> answers = answers_in(received(fd));
        ::close(fd);
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_EQ(status_line(answers[0]), "HTTP/1.1 200 OK");
        EXPECT_EQ(body_of(answers[0]), shape);
        EXPECT_EQ(status_line(answers[1]), "HTTP/1.1 200 OK");
        EXPECT_EQ(body_of(answers[1]), other);
        // Said once, though it waited for its body.
        before++;
        EXPECT_EQ(said_times(s, said, before + 1, std::chrono::seconds(0)), before);
    }

    // A body that stops short: refused once it has been silent for 2 s.
    int fd = connected(s.port);
    steady::time_point asked = steady::now();
    ASSERT_TRUE(sent(fd, "POST /api/shape?as=2.917 HTTP/1.1\r\n" + s.raw_head() + "Content-Length: " +
                             std::to_string(sound.size()) + "\r\n\r\n" + sound.substr(0, third)));
    std::string reply = received(fd);
    ::close(fd);
    EXPECT_EQ(status_line(reply), "HTTP/1.1 408 Request Timeout");
    EXPECT_GE(steady::now() - asked, std::chrono::seconds(2));
    EXPECT_EQ(said_times(s, "POST /api/shape?as=2.917 408\n", 1, std::chrono::seconds(5)), 1);
}

TEST(SndstudioLoad, LongRendersAbandonedOrReadToTheirEndHoldLittleMemory)
{
    constexpr long long hour = 60LL * ticks_per_minute;
    constexpr long grows_most_kb = 300 << 10;  // 300 MiB
    constexpr std::size_t taken = 64 << 10;    // bytes of each abandoned render read first
    constexpr int abandoned = 4;
    temp_dir dir;
    game_lay(dir);
    studio s(dir, {"-g", "game", "-v"});
    const std::string sound = sound_lasting_everywhere(hour).dump();
    const std::size_t frames = static_cast<std::size_t>(hour) * frames_per_tick;
    struct long_render {
        std::string route;
        std::size_t bytes;  // of its WAV: the header, 16-bit samples of 4 tracks or 1
    };
    const long_render pcm{"/api/pcm", 44 + 8 * frames}, wav{"/api/export?kind=wav", 44 + 2 * frames};
    // Its own memory first: the routes run once on a short sound.
    for (const long_render* r : {&pcm, &wav})
        ASSERT_EQ(s.send("POST", r->route, sound_lasting_everywhere(600).dump())->status, 200);
    const long before = status_kb(s.pid(), "VmHWM");
    ASSERT_GT(before, 0);

    // Four at once, each left after the first of it.
    std::vector<int> left;
    for (int i = 0; i < abandoned; i++) {
        left.push_back(connected(s.port));
        ASSERT_TRUE(sent(left.back(), "POST " + pcm.route + " HTTP/1.1\r\n" + s.raw_head() + "Content-Length: " +
                                          std::to_string(sound.size()) + "\r\n\r\n" + sound));
    }
    for (int fd : left) {
        std::string first;
        char block[4096];
        for (ssize_t got; first.size() < taken && (got = ::recv(fd, block, sizeof block, 0)) > 0;)
            first.append(block, static_cast<std::size_t>(got));
        EXPECT_EQ(status_line(first), "HTTP/1.1 200 OK");
        EXPECT_NE(first.find("Content-Length: " + std::to_string(pcm.bytes) + "\r\n"), std::string::npos);
    }
    for (int fd : left)
        ::close(fd);
    EXPECT_EQ(said_times(s, "POST " + pcm.route + " 499\n", abandoned, std::chrono::seconds(10)), abandoned);

    // Then one of each read to its end, its header telling its size.
    for (const long_render* r : {&wav, &pcm}) {
        SCOPED_TRACE(r->route);
        httplib::Request req;
        req.method = "POST";
        req.path = r->route;
        req.headers = {{"Authorization", "Bearer " + s.token}, {"Origin", s.origin}, {"Content-Type", "application/json"}};
        req.body = sound;
        std::string head;
        std::size_t got = 0;
        req.content_receiver = [&](const char* data, std::size_t n, std::uint64_t, std::uint64_t) {
            head.append(data, std::min(n, 44 - std::min<std::size_t>(44, got)));
            got += n;
            return true;
        };
        httplib::Result res = s.client->send(req);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(got, r->bytes);
        ASSERT_EQ(head.size(), 44u);
        std::uint32_t data_bytes = 0;
        for (int i = 3; i >= 0; i--)
            data_bytes = data_bytes << 8 | static_cast<unsigned char>(head[40 + static_cast<std::size_t>(i)]);
        EXPECT_EQ(data_bytes, r->bytes - 44);
    }
    const long after = status_kb(s.pid(), "VmHWM");
    RecordProperty("peak_kb_before", static_cast<int>(before));
    RecordProperty("peak_kb_after", static_cast<int>(after));
    if (memory_its_own) {
        EXPECT_LE(after - before, grows_most_kb) << before << " kB, then " << after << " kB";
    }
}

}  // namespace
