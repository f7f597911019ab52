// The studio run for a test, and ways to speak to it: cpp-httplib's
// client as its page speaks, and raw sockets.
#pragma once

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "tests/support/files.h"
#include "tests/support/game_builder.h"
#include "tests/support/tool.h"

namespace studio_test {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

inline std::string text_of(const bytes& b) { return {b.begin(), b.end()}; }

constexpr int ticks_per_minute = 60 * 60;
constexpr int most_ticks = 65534;  // a note's

// A sound whose first channel plays ticks, in notes as long as they go.
inline nlohmann::json sound_lasting(long long ticks)
{
    nlohmann::json notes = nlohmann::json::array();
    for (; ticks > 0; ticks -= most_ticks)
        notes.push_back({{"ticks", std::min<long long>(ticks, most_ticks)}, {"count", 254}, {"att", 0}});
    return {{"channels", {notes, nlohmann::json::array(), nlohmann::json::array(), nlohmann::json::array()}}};
}

// A sound whose every channel plays ticks, the noise white.
inline nlohmann::json sound_lasting_everywhere(long long ticks)
{
    nlohmann::json channels = sound_lasting(ticks)["channels"];
    for (int k = 1; k < 4; k++)
        channels[k] = channels[0];
    for (nlohmann::json& note : channels[3]) {
        note.erase("count");
        note["white"] = true;
        note["rate"] = 1;
    }
    return {{"channels", channels}};
}

// A socket connected to 127.0.0.1:port, or -1; a read that waits 30 s
// fails rather than hang the test.
inline int connected(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval wait{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

inline bool sent(int fd, const std::string& data)
{
    for (std::size_t done = 0; done < data.size();) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Everything fd gets until the other end closes it.
inline std::string received(int fd)
{
    std::string reply;
    char block[4096];
    for (ssize_t got; (got = ::recv(fd, block, sizeof block, 0)) > 0;)
        reply.append(block, static_cast<std::size_t>(got));
    return reply;
}

// The raw reply to a request sent byte for byte as given.
inline std::string raw_request(int port, const std::string& request)
{
    int fd = connected(port);
    std::string reply = fd >= 0 && sent(fd, request) ? received(fd) : "";
    if (fd >= 0)
        ::close(fd);
    return reply;
}

// A raw reply's first line, and what follows its head.
inline std::string status_line(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }
inline std::string body_of(const std::string& reply)
{
    std::size_t at = reply.find("\r\n\r\n");
    return at == std::string::npos ? "" : reply.substr(at + 4);
}

inline std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = file_read(entry.path());
    return files;
}

// What a browser script of tests/browser printed, a JSON object, run with
// args in folder cwd; an empty object where it failed, the failure
// reported with what it printed.
inline nlohmann::json script_seen(const std::string& script, std::vector<std::string> args, const fs::path& cwd)
{
    args.insert(args.begin(), TEST_BROWSER "/" + script);
    tool_result drive = tool_run(PYTHON, args, cwd.string());
    EXPECT_EQ(drive.status, 0) << drive.out << drive.err;
    return drive.status == 0 ? nlohmann::json::parse(drive.out) : nlohmann::json::object();
}

// Runs a case of a browser script of tests/browser (args: its arguments,
// the case's name among them) in folder cwd, the script holding the case's
// actions and what it expects of them: each check that did not hold is a
// failure here, told as what it checked, what it got and what it wanted.
inline void browser_case(const std::string& script, const std::vector<std::string>& args, const fs::path& cwd)
{
    nlohmann::json seen = script_seen(script, args, cwd);
    for (const nlohmann::json& miss : seen.value("failed", nlohmann::json::array()))
        ADD_FAILURE() << script << ": " << miss["what"].get<std::string>() << "\n     got: " << miss["got"].dump()
                      << "\n  wanted: " << miss["wanted"].dump();
}

// A version 2 game in dir/name: sounds 1 and 2, a logic, the interpreter 2.917.
inline void game_lay(const temp_dir& dir, const std::string& name = "game")
{
    game_builder g(2);
    g.add(0, 0, 0, bytes(30, 7)).add(3, 1, 0, random_sound(31, 8)).add(3, 2, 0, random_sound(32, 5));
    fs::create_directory(dir / name);
    g.write(dir / name);
    file_write(dir / (name + "/AGIDATA.OVL"), "data of the interpreter, Version 2.917\n");
}

// A version 2 game in dir/game whose sound 1 is script as sndpack
// compiles it (name.ass and name.aso left in dir), beside a logic 0.
inline void script_game_write(const temp_dir& dir, const std::string& name, const std::string& script)
{
    file_write(dir / (name + ".ass"), script);
    EXPECT_EQ(tool_run(SNDPACK, {"-i", name + ".ass", "-o", name + ".aso"}, dir.path().string()).status, 0);
    const std::string object = file_read(dir / (name + ".aso"));
    game_builder game(2);
    game.add(0, 0, 0, bytes(30, 7)).add(3, 1, 0, bytes(object.begin(), object.end()));
    fs::create_directory(dir / "game");
    game.write(dir / "game");
}

// The studio running in a folder, and a client that speaks to it as its
// page does: the token as "Authorization: Bearer", the studio's Origin.
class studio {
public:
    // A studio that ends before it prints its address is reported at once,
    // with its status and what it said.
    // env ("NAME=value" each) is set in its environment over what it inherits.
    explicit studio(const temp_dir& dir, std::vector<std::string> args = {"-g", "game"},
                    const std::function<void()>& in_child = {}, const std::string& program = SNDSTUDIO,
                    const std::vector<std::string>& env = {})
        : process_(program, args, dir.path().string(), in_child, env)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string out;
        while ((out = process_.out_so_far()).find('\n') == std::string::npos) {
            if (process_.ended()) {
                tool_result r = process_.wait();
                throw std::runtime_error("the studio ended before it printed its address, status " +
                                         std::to_string(r.status) + " (signal " + std::to_string(r.signal) +
                                         "): " + r.out + r.err);
            }
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::string line = out.substr(0, out.find('\n'));
        const std::string prefix = "http://127.0.0.1:";
        if (line.rfind(prefix, 0) != 0)
            throw std::runtime_error("the studio said: " + out);
        port = std::stoi(line.substr(prefix.size()));
        token = line.substr(line.find("/?t=") + 4);
        origin = prefix + std::to_string(port);
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_read_timeout(120, 0);  // a long render
    }
    ~studio() { process_.signal(SIGTERM); }
    studio(const studio&) = delete;
    studio& operator=(const studio&) = delete;

    // The route with the token in its query, as a script gives it.
    std::string path(const std::string& route) const
    {
        return route + (route.find('?') == std::string::npos ? "?t=" : "&t=") + token;
    }
    httplib::Headers bearer() const { return {{"Authorization", "Bearer " + token}}; }
    httplib::Result get(const std::string& route) { return client->Get(route, bearer()); }
    httplib::Result send(const std::string& method, const std::string& route, const std::string& body,
                         httplib::Headers headers = {})
    {
        headers.merge(bearer());
        if (headers.find("Origin") == headers.end())
            headers.emplace("Origin", origin);
        if (method == "PUT")
            return client->Put(route, headers, body, "application/json");
        if (method == "DELETE")
            return client->Delete(route, headers, body, "application/json");
        return client->Post(route, headers, body, "application/octet-stream");
    }
    // "Host: 127.0.0.1:PORT" and the token, for a raw request's head.
    std::string raw_head() const
    {
        return "Host: 127.0.0.1:" + std::to_string(port) + "\r\nAuthorization: Bearer " + token +
               "\r\nOrigin: " + origin + "\r\n";
    }
    tool_result end(int sig = SIGTERM)
    {
        process_.signal(sig);
        return process_.wait();
    }
    std::string out() const { return process_.out_so_far(); }
    pid_t pid() const { return process_.pid(); }
    // Its output once it holds text (or after ten seconds): the lines of
    // -v come after the reply they tell of.
    std::string out_holding(const std::string& text) const
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string out;
        while ((out = process_.out_so_far()).find(text) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return out;
    }

    int port = 0;
    std::string token, origin;
    std::unique_ptr<httplib::Client> client;

private:
    tool_process process_;
};

// A canonical 16-bit PCM WAV file (a 44-byte header, as sndrender and the
// studio write): its channels, its rate and its samples, interleaved.
struct wav_pcm {
    int channels = 0;
    int rate = 0;
    std::vector<std::int16_t> samples;
};

inline wav_pcm wav_of(const std::string& file)
{
    auto at = [&file](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(file.at(i))); };
    auto u16 = [&at](std::size_t i) { return at(i) | at(i + 1) << 8; };
    wav_pcm pcm;
    if (file.size() < 44 || file.compare(0, 4, "RIFF") != 0 || file.compare(36, 4, "data") != 0 || u16(34) != 16)
        return pcm;
    pcm.channels = static_cast<int>(u16(22));
    pcm.rate = static_cast<int>(u16(24) | u16(26) << 16);
    std::size_t data = u16(40) | static_cast<std::size_t>(u16(42)) << 16;
    for (std::size_t i = 44; i + 1 < file.size() && i < 44 + data; i += 2)
        pcm.samples.push_back(static_cast<std::int16_t>(u16(i)));
    return pcm;
}

}  // namespace studio_test
