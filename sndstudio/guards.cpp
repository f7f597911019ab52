#include "sndstudio/guards.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include <strings.h>
#include <sys/random.h>

#include "lib/error.h"
#include "sndstudio/connections.h"
#include "sndstudio/sound_json.h"

namespace sndstudio {
namespace {

using nlohmann::json;

struct header_line {
    const char* name;
    const char* value;
};

// On every answer: the page loads nothing from elsewhere, runs no inline
// script, plays only what it fetched itself, and is framed by
// no other page; nothing is sniffed into another type; no address (with
// its token) goes out as a referrer.
constexpr header_line answer_headers[] = {
    {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"},
    {"X-Frame-Options", "DENY"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
};

constexpr const char* bearer = "Bearer ";

constexpr std::uint64_t fnv_offset_basis = 0xcbf29ce484222325;  // FNV-1a, 64 bits
constexpr std::uint64_t fnv_prime = 0x100000001b3;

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

std::string token_of(const httplib::Request& req)
{
    std::string authorization = req.get_header_value("Authorization");
    std::size_t scheme = std::char_traits<char>::length(bearer);
    if (authorization.size() > scheme && ::strncasecmp(authorization.c_str(), bearer, scheme) == 0)
        return authorization.substr(scheme);
    return req.get_param_value("t");
}

// What cpp-httplib answers on its own, said.
std::string error_text(int status)
{
    switch (status) {
    case 404: return "nothing is served here";
    case 413: return body_past_limit;
    case 414: return "the address is too long";
    default: return "the request is not one the studio reads";
    }
}

// Whether an If-Match or If-None-Match value names the sound: "*" any
// sound there is, else one of its comma-separated ETags the sound's.
bool named(const std::string& value, bool taken, const std::string& etag)
{
    for (std::size_t at = 0; at <= value.size();) {
        std::size_t end = std::min(value.find(',', at), value.size());
        std::string tag = value.substr(at, end - at);
        tag.erase(0, tag.find_first_not_of(" \t"));
        tag.erase(tag.find_last_not_of(" \t") + 1);
        if ((tag == "*" && taken) || (!etag.empty() && tag == etag))
            return true;
        at = end + 1;
    }
    return false;
}

// Whether a request carries a body or may change something: anything but
// a GET or HEAD, and a GET or HEAD that carries a body.
bool takes_body(const httplib::Request& req)
{
    return (req.method != "GET" && req.method != "HEAD") || req.has_header("Transfer-Encoding") ||
           req.get_header_value<std::uint64_t>("Content-Length") > 0;
}

std::string seconds_text(std::chrono::seconds s) { return std::to_string(s.count()) + " s"; }

class guard {
public:
    guard(const std::string& token, int port) : token_(token)
    {
        std::string p = std::to_string(port);
        hosts_ = {"127.0.0.1:" + p, "localhost:" + p};
        origins_ = {"http://127.0.0.1:" + p, "http://localhost:" + p};
    }

    // Why req is refused, with its status; 0 when it may go on.
    int refusal_of(const httplib::Request& req, std::string& why) const
    {
        std::string host = req.get_header_value("Host");
        if (host != hosts_[0] && host != hosts_[1]) {
            why = "refused: the studio answers at " + hosts_[0] + " and " + hosts_[1] + " only";
            return 403;
        }
        bool body = takes_body(req);
        if ((body || req.path.rfind("/api/", 0) == 0) && !same_secret(token_of(req), token_)) {
            why = "refused: the studio's token is needed";
            return 403;
        }
        std::string origin = req.get_header_value("Origin");
        if (body && origin != origins_[0] && origin != origins_[1]) {
            why = "refused: a change comes from the studio's own page only";
            return 403;
        }
        if (req.has_header("Content-Encoding") &&
            ::strcasecmp(req.get_header_value("Content-Encoding").c_str(), "identity") != 0) {
            why = "the studio takes a body as it is: Content-Encoding " + req.get_header_value("Content-Encoding") +
                  " is refused";
            return 415;
        }
        if (req.get_header_value<std::uint64_t>("Content-Length") > max_body_bytes) {
            why = body_past_limit;
            return 413;
        }
        return 0;
    }

private:
    std::string token_;
    std::array<std::string, 2> hosts_, origins_;
};

}  // namespace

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

std::string etag_of(std::span<const std::uint8_t> bytes)
{
    std::uint64_t hash = fnv_offset_basis;
    for (std::uint8_t b : bytes)
        hash = (hash ^ b) * fnv_prime;
    char tag[24];
    std::snprintf(tag, sizeof tag, "\"%016llx\"", static_cast<unsigned long long>(hash));
    return tag;
}

void conditions_check(const httplib::Request& req, int n, bool taken, const std::string& etag)
{
    if (req.has_header("If-Match") && !named(req.get_header_value("If-Match"), taken, etag))
        throw refusal(412, "sound " + std::to_string(n) + " has changed since it was opened");
    if (req.has_header("If-None-Match") && named(req.get_header_value("If-None-Match"), taken, etag))
        throw refusal(412, "sound " + std::to_string(n) + " exists now");
}

void reply_json(httplib::Response& res, const json& body, int status)
{
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void reply_error(httplib::Response& res, int status, const std::string& text) { reply_json(res, {{"error", text}}, status); }

void guards_install(httplib::Server& svr, const std::string& token, int port, answer_said answered)
{
    svr.set_pre_routing_handler([g = guard(token, port)](const httplib::Request& req, httplib::Response& res) {
        // cpp-httplib compresses every text and JSON answer, with Brotli at
        // its slowest quality, wherever the client offers it, and has no
        // switch for it: 0.48 s for a sound of 13,000 notes that the
        // loopback carries in 1 ms, some 50 ms for each of the page's
        // modules.  The studio answers on the loopback only, so the offer
        // is taken out of the request (a request of the server's own, not
        // const where it lives).
        const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        std::string why;
        int status = g.refusal_of(req, why);
        if (status == 0) {
            switch (request_body(req)) {
            case body_now::in_hand: return httplib::Server::HandlerResponse::Unhandled;
            case body_now::put_aside: return httplib::Server::HandlerResponse::Handled;
            case body_now::late:
                status = 408;
                why = "the body came too slowly: the studio takes a body whole within " +
                      seconds_text(waits::body_most) + ", with no pause of " + seconds_text(waits::silence_most);
                break;
            case body_now::too_long:
                status = 413;
                why = body_past_limit;
                break;
            }
        }
        reply_error(res, status, why);
        return httplib::Server::HandlerResponse::Handled;
    });
    // Called for every error answer, cpp-httplib's own among them, before
    // it is written; handled, the answer is sized (Content-Length).
    svr.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            int status = res.status;
            reply_error(res, status, error_text(status));
        }
        return httplib::Server::HandlerResponse::Handled;
    }));
    svr.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr thrown) {
        std::string what = "an unknown exception";
        try {
            std::rethrow_exception(thrown);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        res.headers.clear();
        reply_error(res, 500, "the studio could not answer: " + what);
    });
    // Called for every answer just before it is written.
    svr.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        if (request_put_aside())
            return;
        for (const header_line& h : answer_headers)
            res.set_header(h.name, h.value);
        if (res.status >= 400) {
            res.headers.erase("Keep-Alive");
            if (res.get_header_value("Connection") != "close")
                res.set_header("Connection", "close");
            connection_close_after();
        }
    });
    // Called for every answer once it is written, or has failed to be.
    if (answered)
        svr.set_logger([answered = std::move(answered)](const httplib::Request& req, const httplib::Response& res) {
            if (!request_put_aside())
                answered(req, answer_cut().value_or(res.status));
        });
}

}  // namespace sndstudio
