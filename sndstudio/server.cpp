#include "sndstudio/server.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include <httplib.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/socket.h>

#include "format/game_format.h"
#include "lib/bytes.h"
#include "lib/common.h"
#include "lib/error.h"
#include "lib/output_file.h"
#include "sndgame/game.h"
#include "sndgame/sounds.h"
#include "sndimport/import.h"
#include "sndrender/render.h"
#include "sndstudio/file_form.h"
#include "sndstudio/page.h"
#include "sndstudio/request_log.h"
#include "sndstudio/sound_json.h"
#include "sndunpack/script_write.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace sndstudio {
namespace {

constexpr std::size_t max_body_bytes = std::size_t{16} << 20;
constexpr const char* cookie_name = "sndstudio";

// 128 bits from the kernel's random source, as hex.
std::string token_new()
{
    unsigned char bytes[16];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        fail("%s(): no random bytes for the studio's token\n", "main");
    std::string token;
    for (unsigned char b : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        token += hex;
    }
    return token;
}

// Compares in a time that does not depend on where they differ.
bool same_secret(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char differ = 0;
    for (std::size_t i = 0; i < a.size(); i++)
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

std::string cookie_value(const httplib::Request& req, const std::string& name)
{
    std::string cookies = req.get_header_value("Cookie");
    for (std::size_t at = 0; at < cookies.size();) {
        std::size_t end = cookies.find(';', at);
        std::string pair = cookies.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::size_t first = pair.find_first_not_of(' ');
        if (first != std::string::npos && pair.compare(first, name.size() + 1, name + "=") == 0)
            return pair.substr(first + name.size() + 1);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return {};
}

void reply_error(httplib::Response& res, int status, const std::string& text)
{
    res.status = status;
    res.set_content(json{{"error", text}}.dump(), "application/json");
}

// A line of the studio's own to standard output, flushed: it may be a file.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

class studio {
public:
    studio(const studio_config& config, std::string token, file_form form)
        : config_(config), token_(std::move(token)), form_(form)
    {
    }

    const std::string& token() const { return token_; }

    void port_set(int port)
    {
        port_ = port;
        std::string p = std::to_string(port);
        hosts_ = {"127.0.0.1:" + p, "localhost:" + p};
        origins_ = {"http://127.0.0.1:" + p, "http://localhost:" + p};
    }

    // Every request, before anything else: the token, the Host (against
    // DNS rebinding), and the Origin of whatever is not a plain read.
    bool allowed(const httplib::Request& req) const
    {
        std::string host = req.get_header_value("Host");
        if (host != hosts_[0] && host != hosts_[1])
            return false;
        bool token = same_secret(req.get_param_value("t"), token_) || same_secret(cookie_value(req, cookie_name), token_);
        if (!token)
            return false;
        if (req.method == "GET" || req.method == "HEAD")
            return true;
        std::string origin = req.get_header_value("Origin");
        return origin == origins_[0] || origin == origins_[1];
    }

    void routes(httplib::Server& svr)
    {
        svr.Get("/", [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", std::string(cookie_name) + "=" + token_ + "; HttpOnly; SameSite=Strict; Path=/");
            res.set_header("Cache-Control", "no-store");
            const web_file& index = web_files().front();
            res.set_content(std::string(index.bytes), std::string(index.type));
        });
        svr.Get("/api/game", guarded([this](const httplib::Request&, httplib::Response& res) { game_get(res); }));
        svr.Get(R"(/api/sound/(\d+))", guarded([this](const httplib::Request& req, httplib::Response& res) {
            sound_get(number_of(req), res);
        }));
        svr.Put(R"(/api/sound/(\d+))", guarded([this](const httplib::Request& req, httplib::Response& res) {
            sound_put(number_of(req), req, res);
        }));
        svr.Delete(R"(/api/sound/(\d+))", guarded([this](const httplib::Request& req, httplib::Response& res) {
            sound_delete(number_of(req), res);
        }));
        svr.Post("/api/render", guarded([](const httplib::Request& req, httplib::Response& res) {
            std::vector<std::uint8_t> object = sound_object_of(body_json(req));
            sndrender::render_request request{sndrender::output_kind::opus, sndrender::opus_default_rate, 0xF,
                                              player_of(req), "sound"};
            std::vector<std::uint8_t> opus = sndrender::render_bytes(request, sndunpack::object_read(object));
            res.set_content(std::string(opus.begin(), opus.end()), "audio/ogg");
        }));
        svr.Post("/api/import", guarded([](const httplib::Request& req, httplib::Response& res) {
            sndimport::import_config config{"import", "import.aso", true, {}, false, 10, false, 0, false};
            sndimport::imported result =
                sndimport::import_bytes(std::vector<std::uint8_t>(req.body.begin(), req.body.end()), config);
            json reply{{"sound", sound_json(sndunpack::object_read(result.object))}, {"notices", result.notices}};
            res.set_content(reply.dump(), "application/json");
        }));
        svr.Post("/api/export", guarded([this](const httplib::Request& req, httplib::Response& res) {
            export_post(req, res);
        }));
    }

private:
    using handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // A handler whose refusals and tools' errors become replies.
    static handler guarded(handler body)
    {
        return [body](const httplib::Request& req, httplib::Response& res) {
            try {
                body(req, res);
            } catch (const refusal& r) {
                reply_error(res, r.status, r.what());
            } catch (const run_error& e) {
                reply_error(res, 400, said(e));
            } catch (const std::bad_alloc&) {
                reply_error(res, 500, "out of memory");
            }
        };
    }

    static int number_of(const httplib::Request& req)
    {
        std::string text = req.matches[1];
        int n = text.size() <= 3 ? std::stoi(text) : game::max_resources;
        if (n >= game::max_resources)
            throw refusal(400, "sounds are numbered 0 to 255");
        return n;
    }

    static json body_json(const httplib::Request& req)
    {
        json body = json::parse(req.body, nullptr, false);
        if (body.is_discarded())
            throw refusal(400, "the body is not JSON");
        return body;
    }

    static sndrender::player player_of(const httplib::Request& req)
    {
        std::string as = req.has_param("as") ? req.get_param_value("as") : "written";
        if (as == "written")
            return {};
        std::optional<sndrender::player> shaping = sndrender::player_of(as);
        if (!shaping)
            throw refusal(400, "as=" + as + ": hear as written, as pc, or as an interpreter's version (2.917, 3.002.149)");
        return *shaping;
    }

    bool game_mode() const { return !config_.game.empty(); }

    void file_only(int n) const
    {
        if (n != 0)
            throw refusal(404, "the file holds one sound, number 0");
    }

    std::vector<std::uint8_t> file_object() const { return sndstudio::file_object(config_.file, form_); }

    void game_get(httplib::Response& res)
    {
        json sounds = json::array();
        auto add = [&sounds](int n, const sndgame::resource& r) {
            sndunpack::sound_object object;
            if (std::string trouble = sndgame::sound_trouble(r, object); !trouble.empty()) {
                sounds.push_back({{"number", n}, {"fault", trouble}});
                return;
            }
            json notes = json::array();
            for (const auto& channel : object)
                notes.push_back(channel.notes.size());
            sounds.push_back({{"number", n}, {"seconds", sndgame::summary_of(object).seconds}, {"notes", notes}});
        };
        json reply;
        if (game_mode()) {
            sndgame::game_folder g = sndgame::game_folder::open(config_.game);
            for (int n = 0; n < g.count(game::kind::sound); n++) {
                sndgame::resource_entry e = g.entry(game::kind::sound, n);
                if (!e.empty)
                    add(n, g.resource_read(e));
            }
            reply = {{"folder", sndgame::game_name(g)},
                     {"interpreter", g.interpreter().empty() ? json(nullptr) : json(g.interpreter())}};
        } else {
            sndgame::resource file{};
            file.data = file_object();
            add(0, file);
            reply = {{"file", fs::path(config_.file).filename().string()}, {"interpreter", nullptr}};
        }
        reply["sounds"] = std::move(sounds);
        res.set_content(reply.dump(), "application/json");
    }

    void sound_get(int n, httplib::Response& res)
    {
        std::vector<std::uint8_t> data;
        if (game_mode()) {
            sndgame::game_folder g = sndgame::game_folder::open(config_.game);
            sndgame::resource_entry e = g.entry(game::kind::sound, n);
            if (e.empty)
                throw refusal(404, "no sound " + std::to_string(n) + " in the game");
            sndgame::resource r = g.resource_read(e);
            if (!r.fault.empty())
                throw refusal(404, "sound " + std::to_string(n) + " is damaged: " + r.fault);
            if (!sndgame::for_this_chip(r.data))
                throw refusal(404, "sound " + std::to_string(n) + " is for other sound hardware");
            data = std::move(r.data);
        } else {
            file_only(n);
            data = file_object();
        }
        res.set_content(sound_json(sndunpack::object_read(data)).dump(), "application/json");
    }

    void sound_put(int n, const httplib::Request& req, httplib::Response& res)
    {
        std::vector<std::uint8_t> object = sound_object_of(body_json(req));
        if (game_mode()) {
            sndgame::game_folder g = sndgame::game_folder::open(config_.game);
            try {
                sndgame::sound_store(g, n, object, config_.verbose);
            } catch (const run_error& e) {
                throw refusal(409, said(e));
            }
            if (config_.verbose)
                say("saved sound %d into the game\n", n);
        } else {
            file_only(n);
            const char* path = config_.file.c_str();
            if (form_ == file_form::script) {
                std::string script = sndunpack::script_write(sndunpack::object_read(object));
                output_save(path, script.data(), script.size());
            } else {
                output_save(path, object.data(), object.size());
            }
            if (config_.verbose)
                say("saved \"%s\" as %s\n", path, form_ == file_form::script ? "a script" : "a sound object");
        }
        res.set_content(json{{"saved", n}}.dump(), "application/json");
    }

    void sound_delete(int n, httplib::Response& res)
    {
        if (!game_mode())
            throw refusal(400, "a file holds its one sound: there is nothing to delete");
        sndgame::game_folder g = sndgame::game_folder::open(config_.game);
        if (g.entry(game::kind::sound, n).empty)
            throw refusal(404, "no sound " + std::to_string(n) + " in the game");
        sndgame::sound_remove(g, n, config_.verbose);
        if (config_.verbose)
            say("deleted sound %d from the game\n", n);
        res.set_content(json{{"deleted", n}}.dump(), "application/json");
    }

    void export_post(const httplib::Request& req, httplib::Response& res)
    {
        std::string kind = req.get_param_value("kind");
        std::vector<std::uint8_t> object = sound_object_of(body_json(req));
        std::vector<std::uint8_t> bytes;
        const char* type = "application/octet-stream";
        if (kind == "aso") {
            bytes = object;
        } else if (kind == "ass") {
            std::string script = sndunpack::script_write(sndunpack::object_read(object));
            bytes.assign(script.begin(), script.end());
            type = "text/plain; charset=utf-8";
        } else if (kind == "mid" || kind == "wav" || kind == "vgm") {
            sndrender::output_kind out = kind == "mid"   ? sndrender::output_kind::mid
                                         : kind == "wav" ? sndrender::output_kind::wav
                                                         : sndrender::output_kind::vgm;
            sndrender::render_request request{out, sndrender::default_rate, 0xF,
                                              out == sndrender::output_kind::mid ? sndrender::player{} : player_of(req),
                                              "sound"};
            bytes = sndrender::render_bytes(request, sndunpack::object_read(object));
            type = kind == "mid" ? "audio/midi" : kind == "wav" ? "audio/wav" : "application/octet-stream";
        } else {
            throw refusal(400, "kind must be ass, aso, mid, wav or vgm");
        }
        res.set_header("Content-Disposition", "attachment; filename=\"sound." + kind + "\"");
        res.set_content(std::string(bytes.begin(), bytes.end()), type);
    }

    studio_config config_;
    std::string token_;
    file_form form_;
    int port_ = 0;
    std::array<std::string, 2> hosts_, origins_;
};

}  // namespace

void studio_serve(const studio_config& config)
{
    // Nothing is served that cannot be: a folder that is no game is
    // refused as sndgame refuses it, a file that is no sound with what it is.
    file_form form = file_form::object;
    std::string notices;
    if (!config.game.empty())
        sndgame::game_folder::open(config.game);
    else
        form = file_form_check(config.file, notices);

    // Ctrl-C and SIGTERM end the server from a thread of their own; no
    // other thread takes them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    studio s(config, token_new(), form);
    httplib::Server svr;
    // One request at a time: a save reads and writes the game's files whole.
    svr.new_task_queue = [] { return new httplib::ThreadPool(1); };
    svr.set_payload_max_length(max_body_bytes);
    // The port is the studio's alone: SO_REUSEADDR for a quick restart,
    // and never cpp-httplib's SO_REUSEPORT, which would let a second
    // studio listen on it too and the two answer at random.
    svr.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    svr.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
        if (s.allowed(req))
            return httplib::Server::HandlerResponse::Unhandled;
        reply_error(res, 403, "refused: the studio's token, host and origin are needed");
        return httplib::Server::HandlerResponse::Handled;
    });
    if (config.verbose)
        svr.set_logger([&s](const httplib::Request& req, const httplib::Response& res) {
            say("%s\n", request_said(req, res, s.token()).c_str());
        });
    errno = 0;
    int port = config.port == 0 ? svr.bind_to_any_port("127.0.0.1")
                                : (svr.bind_to_port("127.0.0.1", config.port) ? config.port : -1);
    int error = errno;
    if (port <= 0 && error == EADDRINUSE)
        fail("%s(): port %d is in use\n", "main", config.port);
    if (port <= 0)
        fail("%s(): unable to listen on 127.0.0.1 port %d: %s\n", "main", config.port, std::strerror(error));
    s.port_set(port);
    s.routes(svr);

    std::thread stopper([&svr, stops] {
        int sig = 0;
        sigwait(&stops, &sig);
        svr.stop();
    });
    say("http://127.0.0.1:%d/?t=%s\n", port, s.token().c_str());
    if (!notices.empty())  // said once, after the address the page needs first
        say("%s%s", notices.c_str(), notices.back() == '\n' ? "" : "\n");
    svr.listen_after_bind();
    pthread_kill(stopper.native_handle(), SIGTERM);  // ended another way: let the stopper go too
    stopper.join();
}

}  // namespace sndstudio
