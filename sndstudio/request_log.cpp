/*
 * Builds the one line that describes an answered request without giving away the session's token.
 * request_said splits the target into path and query pairs, searches each in decoded form, and
 * joins again what may be shown, still in its original encoding.
 */
#include "sndstudio/request_log.h"

#include <algorithm>
#include <string_view>

#include "lib/text.h"

namespace sndstudio {
namespace {

// The percent-encoding of a query's key or value undone, '+' a space, as
// the server reads it.
std::string url_decoded(std::string_view text)
{
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); i++) {
        // Both digits must be there and be hex; otherwise the percent sign is copied as it stands,
        // so 100% stays 100%.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) << 4 | hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

}  // namespace

std::string request_said(const httplib::Request& req, int status, const std::string& token)
{
    std::string target = req.target.empty() ? req.path : req.target;
    std::size_t mark = target.find('?');
    std::string path = target.substr(0, mark);
    // Decoding first finds a token written with percent escapes too; the whole path then goes,
    // since its place in the raw text is not known.
    if (url_decoded(path).find(token) != std::string::npos)
        path = "[a path holding the token]";
    std::string shown = path, query = mark == std::string::npos ? "" : target.substr(mark + 1);
    char joint = '?';
    // The last pair sets at to one past the size, which ends the loop.
    for (std::size_t at = 0; mark != std::string::npos && at <= query.size();) {
        std::size_t end = std::min(query.find('&', at), query.size());
        std::string pair = query.substr(at, end - at);
        at = end + 1;
        std::string key = pair.substr(0, pair.find('='));
        // joint is left alone here, so ?t=X&as=pc is shown as ?as=pc.
        if (url_decoded(key) == "t")
            continue;
        if (url_decoded(pair).find(token) != std::string::npos)
            pair = key + "=[token]";
        shown += joint + pair;
        joint = '&';
    }
    return terminal_safe(req.method) + " " + terminal_safe(shown) + " " + std::to_string(status);
}

}  // namespace sndstudio
