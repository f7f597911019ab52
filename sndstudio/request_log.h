// How -v prints a request.
#pragma once

#include <string>

#include <httplib.h>

namespace sndstudio {

// "GET /api/sound/3 200": the method, the target as it came less the
// token ("t=" dropped from the query, the token shown as "[token]"
// wherever else it stands), and the status; every control character and
// malformed byte written as \xHH (terminal_safe).
std::string request_said(const httplib::Request& req, int status, const std::string& token);

}  // namespace sndstudio
