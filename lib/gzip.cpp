/*
 * Inflates gzip data held in memory into a growing vector, looping over slices of input and chunks
 * of output until the last member ends or a fault is set. What was expanded before a fault is
 * still returned, so a caller tells success by an empty fault, not by the size of the result.
 */
#include "lib/gzip.h"

#include <algorithm>
#include <climits>

#include <zlib.h>

std::vector<std::uint8_t> gzip_expand(std::span<const std::uint8_t> data, std::size_t limit, std::string& fault)
{
    fault.clear();
    std::vector<std::uint8_t> out;
    z_stream z{};
    constexpr int gzip_only = 16 + MAX_WBITS;  // a gzip header and trailer, never a raw zlib stream
    if (inflateInit2(&z, gzip_only) != Z_OK) {
        fault = "zlib would not start";
        return out;
    }
    z.next_in = const_cast<Bytef*>(data.data());
    std::size_t fed = 0;  // bytes handed to zlib so far
    int status = Z_OK;
    std::size_t chunk = 1 << 16;
    while (true) {
        if (z.avail_in == 0 && fed < data.size()) {
            z.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size() - fed, UINT_MAX));
            fed += z.avail_in;
        }
        // Tested before each chunk, so the result can overrun limit by up to one chunk; it is not
        // cut back.
        if (out.size() > limit) {
            fault = "expands past " + std::to_string(limit >> 20) + " MiB";
            break;
        }
        std::size_t had = out.size();
        out.resize(had + chunk);
        z.next_out = out.data() + had;
        z.avail_out = static_cast<uInt>(chunk);
        status = inflate(&z, Z_NO_FLUSH);
        out.resize(had + (chunk - z.avail_out));
        chunk = std::min<std::size_t>(chunk * 2, 1 << 24);
        if (status == Z_STREAM_END) {
            // another member may follow, as gzip itself allows
            std::size_t used = static_cast<std::size_t>(z.next_in - data.data());
            if (used >= data.size())
                break;
            // inflateReset leaves next_in and avail_in alone, so the next member is read from
            // where this one stopped.
            if (inflateReset(&z) != Z_OK)
                break;
            continue;
        }
        // Each pass offers fresh output room, so no progress with all input used means that the
        // stream is cut short.
        if (status == Z_BUF_ERROR && z.avail_in == 0 && fed == data.size()) {
            fault = "gzip data ends early at byte " + std::to_string(data.size());
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            fault = "damaged gzip data at byte " + std::to_string(z.next_in - data.data());
            if (z.msg != nullptr)
                fault += std::string(" (") + z.msg + ")";
            break;
        }
    }
    // The break at the end of the stream skips the test in the loop, so the last chunk is measured
    // here.
    if (fault.empty() && out.size() > limit)
        fault = "expands past " + std::to_string(limit >> 20) + " MiB";
    inflateEnd(&z);
    return out;
}
