// Where a request's body ends among the bytes that follow its head.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <httplib.h>

namespace sndstudio {

// The body's framing as cpp-httplib reads it: chunked where
// Transfer-Encoding is "chunked" (any case), else Content-Length bytes
// (its first value, as strtoull reads it), else none at all.
class body_framing {
public:
    explicit body_framing(const httplib::Request& req);

    // Whether the body has ended within bytes, all that followed the head
    // so far (the same bytes again, and more, on each call): its length is
    // in, or its chunks have ended, or their framing is broken (cpp-httplib
    // then refuses what is in hand).
    bool ended(std::string_view bytes);
    // Once ended: the body's bytes, its framing with it (cpp-httplib reads
    // up to there).
    std::size_t size() const { return chunked_ ? at_ : static_cast<std::size_t>(length_); }

private:
    enum class part { size_line, data, data_end, last_line, done };

    // The line that ends at bytes[at_] (a line feed), past its end.
    void line_ended();

    bool chunked_ = false;
    std::uint64_t length_ = 0;   // bytes of a body that is not chunked
    part part_ = part::size_line;
    std::size_t at_ = 0;         // bytes of a chunked body scanned
    std::uint64_t left_ = 0;     // bytes of the chunk's data still to come
    std::string line_;           // of a chunk's framing, so far
};

}  // namespace sndstudio
