// One of the studio's connections, and how cpp-httplib reads a request
// from it and writes the answer.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include <httplib.h>

#include "sndstudio/body_framing.h"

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

// A request's body that the watching thread awaits, its head read.
struct body_awaited {
    enum class state { coming, whole, late, too_long };

    std::size_t head_bytes = 0;  // of pending: the head, the body after it
    body_framing framing;
    steady::time_point from;     // the head's end
    state now = state::coming;
};

struct connection {
    int fd = -1;
    std::string pending;    // read, not yet taken by the server
    std::size_t taken = 0;  // bytes of pending the server has read
    steady::time_point heard;                     // its last byte, or its last answer
    std::optional<steady::time_point> head_from;  // the first byte of the head awaited
    std::optional<body_awaited> body;             // of the request in pending, put aside for it
    bool closing = false;   // answered for the last time: what still comes is dropped
    steady::time_point closing_until;
    int answers = 0;
};

// Whether fd is ready for events, or has failed (which the next call
// says), within wait.
bool ready_within(int fd, short events, steady::duration wait);

// What a request's body is, once its head is read.
enum class body_now { in_hand, put_aside, late, too_long };

// The connection's pending bytes for cpp-httplib to read: a request is
// read from them alone, never waiting on the socket, and no further than
// its body's end (body_of); an answer written while the client takes
// some of it every waits::answer_silence_most.
class connection_stream final : public httplib::Stream {
public:
    connection_stream(connection& c, std::size_t request_bytes, const std::atomic<bool>& ending)
        : c_(c), request_bytes_(request_bytes), ending_(ending)
    {
    }

    void request_begin();
    // Of the request whose head has been read: in_hand where its body is
    // all in pending; too_long where the request is past request_bytes;
    // else the watcher's verdict once it has awaited it (late, too_long),
    // or put_aside now: c's body is set for the watcher to await, and
    // what is written of this answer is dropped.
    body_now body_of(const httplib::Request& req);
    bool put_aside() const { return put_aside_; }

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return c_.fd; }

    // The client has closed its end or reset it, or the studio is ending.
    bool gone() const;
    // A write failed.
    bool broken() const { return write_failed_; }
    bool close_wanted() const { return close_wanted_; }
    void close_set() { close_wanted_ = true; }
    // The answer stopped short, to be said with status.
    void cut_set(int status) { cut_status_ = status; }
    std::optional<int> cut_status() const { return cut_status_; }

private:
    std::size_t read_end() const { return std::min(read_end_, c_.pending.size()); }

    connection& c_;
    std::size_t request_bytes_;
    const std::atomic<bool>& ending_;
    std::size_t read_end_ = 0;  // of pending: the request's end, once its body's is known
    bool put_aside_ = false, close_wanted_ = false, write_failed_ = false;
    std::optional<int> cut_status_;
};

}  // namespace sndstudio
