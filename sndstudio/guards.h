// What the studio asks of every request and what every answer carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace sndstudio {

inline constexpr std::size_t max_body_bytes = std::size_t{16} << 20;
// A request's head and a chunked body's framing beside the largest body:
// reading a request stops past this many bytes.
inline constexpr std::size_t max_request_bytes = max_body_bytes + (std::size_t{1} << 20);
inline constexpr const char* body_past_limit = "the body is past 16 MiB";

// 128 bits from the kernel's random source, as 32 hex digits; prints
// "main(): ..." and throws run_error when there are none.
std::string token_new();

// body as the answer, its text well-formed UTF-8 whatever its strings
// hold (a byte that is not part of well-formed UTF-8 becomes U+FFFD).
void reply_json(httplib::Response& res, const nlohmann::json& body, int status = 200);
// {"error": text} with status.
void reply_error(httplib::Response& res, int status, const std::string& text);

// A sound's ETag, of its stored bytes: '"', the 16 lowercase hex digits of
// their 64-bit FNV-1a, '"'.
std::string etag_of(std::span<const std::uint8_t> bytes);

// Refuses, with refusal 412, a change of sound n whose conditions the
// sound as it is now does not meet: taken when its entry is not empty,
// etag its ETag (empty where its bytes do not read).  If-Match, a list of
// ETags or "*" (any sound there is), must name it: "sound N has changed
// since it was opened"; If-None-Match must not: "sound N exists now".  A
// request with neither meets them.
void conditions_check(const httplib::Request& req, int n, bool taken, const std::string& etag);

// Guards svr, listening at port with token:
// - before anything of a body is read, refuses with 403 a Host other than
//   127.0.0.1:PORT or localhost:PORT; a path under /api/, or a request
//   that takes a body (anything but a GET or HEAD, and one that carries a
//   body), without the token, as "Authorization: Bearer TOKEN" or the
//   query's t (no cookie is read); and one that takes a body without the
//   studio's own Origin; then with 415 a body in a Content-Encoding other
//   than identity, and with 413 a Content-Length past max_body_bytes;
// - then has the body awaited without a thread (request_body, where svr
//   is a pooled_server), and refuses with 408 one that comes too slowly,
//   with 413 one past max_request_bytes;
// - every answer, an error or a refusal too, carries the Content-Security-
//   Policy, X-Frame-Options, X-Content-Type-Options and Referrer-Policy
//   of the studio, and sets no cookie; an error closes the connection;
// - an error cpp-httplib answers itself gets {"error": ...};
// - an exception a handler lets out answers 500 with {"error": ...}.
// answered, where given, is told of each answer once it is written (before
// the next request of the same connection is read), with its status, or
// the status it stopped short with (answer_cut): client_gone_status where
// its client left.
using answer_said = std::function<void(const httplib::Request& req, int status)>;
void guards_install(httplib::Server& svr, const std::string& token, int port, answer_said answered = nullptr);

}  // namespace sndstudio
