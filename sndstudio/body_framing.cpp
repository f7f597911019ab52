/*
 * Finds the end of a request's body by scanning it in place, without storing the data. The
 * constructor settles whether bytes are counted or chunks are followed. For chunks, ended moves
 * through the states and gives each framing line to line_ended, which picks the next state. The
 * position is kept between calls, so bytes already scanned are not scanned again.
 */
#include "sndstudio/body_framing.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <strings.h>

namespace sndstudio {
namespace {

constexpr std::size_t framing_line_most = 4096;  // bytes of a chunk's size line, extensions and all

}  // namespace

body_framing::body_framing(const httplib::Request& req)
    : chunked_(::strcasecmp(req.get_header_value("Transfer-Encoding").c_str(), "chunked") == 0),
      length_(req.get_header_value<std::uint64_t>("Content-Length"))
{
}

bool body_framing::ended(std::string_view bytes)
{
    if (!chunked_)
        return bytes.size() >= length_;
    while (part_ != part::done && at_ < bytes.size()) {
        if (part_ == part::data) {
            // Takes what is in hand of the chunk: with left_ 10 and 4 bytes there, at_ moves by 4
            // and the next call goes on with left_ 6.
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, bytes.size() - at_));
            at_ += n;
            left_ -= n;
            if (left_ == 0)
                part_ = part::data_end;
            continue;
        }
        char c = bytes[at_++];
        if (c == '\n')
            line_ended();
        else if (line_.size() < framing_line_most)
            line_ += c;
        else
            part_ = part::done;
    }
    return part_ == part::done;
}

void body_framing::line_ended()
{
    std::string line = std::move(line_);
    line_.clear();
    if (part_ == part::size_line) {
        // strtoul with base 16, as cpp-httplib reads a chunk's size.
        char* end = nullptr;
        errno = 0;
        unsigned long long size = std::strtoull(line.c_str(), &end, 16);
        if (end == line.c_str() || errno == ERANGE || size == ULLONG_MAX)
            part_ = part::done;
        else if (size == 0)
            part_ = part::last_line;
        else {
            left_ = size;
            part_ = part::data;
        }
    } else if (part_ == part::data_end) {
        // The line feed is not stored, so the CRLF after a chunk's data leaves just "\r".
        part_ = line == "\r" ? part::size_line : part::done;
    } else {
        part_ = part::done;  // the line after the last chunk
    }
}

}  // namespace sndstudio
