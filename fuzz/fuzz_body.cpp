// A request's body framing from random bytes: the first byte says whether
// it is chunked or how long it says it is, the rest are the bytes after
// the head, handed over in parts as a slow client sends them.  Where the
// body ends lies within the bytes seen, and does not depend on how they
// came in: in parts or whole, the same end and the same size.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include <httplib.h>

#include "fuzz/fuzz_common.h"
#include "sndstudio/body_framing.h"

namespace {

httplib::Request head_of(std::uint8_t mode)
{
    httplib::Request req;
    if (mode & 1)
        req.set_header("Transfer-Encoding", (mode & 2) ? "Chunked" : "chunked");
    else
        req.set_header("Content-Length", std::to_string(mode >> 1));
    return req;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const httplib::Request req = head_of(data[0]);
    const std::size_t step = data[1] % 16 + 1;  // bytes a part
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    sndstudio::body_framing whole(req);
    bool ended_whole = whole.ended(bytes);

    sndstudio::body_framing parts(req);
    bool ended_parts = false;
    // from the head alone (no byte yet) on, a part more each time
    for (std::size_t seen = 0;; seen = std::min(bytes.size(), seen + step)) {
        ended_parts = parts.ended(bytes.substr(0, seen));
        if (ended_parts || seen == bytes.size())
            break;
    }
    FUZZ_ASSERT(ended_parts == ended_whole);
    if (ended_whole) {
        FUZZ_ASSERT(whole.size() <= bytes.size());
        FUZZ_ASSERT(parts.size() == whole.size());
    }
    return 0;
}
