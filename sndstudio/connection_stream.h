// One of the studio's connections, and how cpp-httplib reads a request
// from it and writes the answer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include <httplib.h>

namespace sndstudio {

using steady = std::chrono::steady_clock;

// How long a connection may keep the studio waiting.
namespace waits {
inline constexpr auto silence_most = std::chrono::seconds(2);         // a connection silent this long is closed
inline constexpr auto head_most = std::chrono::seconds(5);            // from a head's first byte to its end
inline constexpr auto body_most = std::chrono::seconds(10);           // from a head's end to its body's
inline constexpr auto answer_silence_most = std::chrono::seconds(5);  // a client taking nothing of an answer
inline constexpr auto linger_most = std::chrono::seconds(2);          // dropping what a closed one still gets
}  // namespace waits

struct connection {
    int fd = -1;
    std::string pending;    // read, not yet taken by the server
    std::size_t taken = 0;  // bytes of pending the server has read
    steady::time_point heard;                     // its last byte, or its last answer
    std::optional<steady::time_point> head_from;  // the first byte of the head awaited
    bool closing = false;   // answered for the last time: what still comes is dropped
    steady::time_point closing_until;
    int answers = 0;
};

// Whether fd is ready for events, or has failed (which the next call
// says), within wait.
bool ready_within(int fd, short events, steady::duration wait);

// The connection's pending bytes, then its socket: a request read within
// waits::body_most of request_begin, with no silence of waits::silence_most,
// and at most request_bytes of it (reading fails past them: overflowed);
// an answer written while the client takes some of it every
// waits::answer_silence_most.
class connection_stream final : public httplib::Stream {
public:
    connection_stream(connection& c, std::size_t request_bytes, const std::atomic<bool>& ending)
        : c_(c), request_bytes_(request_bytes), ending_(ending)
    {
    }

    void request_begin();

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return c_.fd; }

    // The client has closed its end or reset it, or the studio is ending.
    bool gone() const;
    // A read ended short (silence, the time up, the client gone) or a write failed.
    bool broken() const { return read_ended_ || write_failed_; }
    bool overflowed() const { return overflowed_; }
    bool close_wanted() const { return close_wanted_ || overflowed_; }
    void close_set() { close_wanted_ = true; }

private:
    connection& c_;
    std::size_t request_bytes_;
    const std::atomic<bool>& ending_;
    std::size_t read_ = 0;  // of this request
    bool overflowed_ = false, close_wanted_ = false, read_ended_ = false, write_failed_ = false;
    steady::time_point until_;
};

}  // namespace sndstudio
