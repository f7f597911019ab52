/*
 * Moves a request and its answer between cpp-httplib and one connection's socket, under limits of
 * time and size. Reads use up the bytes the connection already holds before they touch the socket,
 * and a poll with a time limit comes before each recv or send. request_begin must precede each
 * request, since it restarts the byte count and the body's time. An ended read or a failed write
 * outlasts it, so later calls of that kind fail at once. The descriptor is not closed here.
 */
#include "sndstudio/connection_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

namespace sndstudio {
namespace {

void address_of(int fd, bool peer, std::string& ip, int& port)
{
    sockaddr_storage at{};
    socklen_t size = sizeof at;
    char host[NI_MAXHOST], service[NI_MAXSERV];
    int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&at), &size)
                   : ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    if (got != 0 || ::getnameinfo(reinterpret_cast<sockaddr*>(&at), size, host, sizeof host, service, sizeof service,
                                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return;
    ip = host;
    port = std::atoi(service);
}

}  // namespace

bool ready_within(int fd, short events, steady::duration wait)
{
    steady::time_point until = steady::now() + wait;
    for (;;) {
        // Worked out again after an interrupted poll, so that signals do not stretch the wait.
        // Rounded up, 0.4 ms left polls for 1 ms rather than 0; a time already past becomes 0, as
        // a negative timeout would wait for ever.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(until - steady::now()).count();
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

void connection_stream::request_begin()
{
    read_ = 0;
    overflowed_ = close_wanted_ = false;
    until_ = steady::now() + waits::body_most;
}

bool connection_stream::is_readable() const
{
    return c_.taken < c_.pending.size() || ready_within(c_.fd, POLLIN, waits::silence_most);
}

bool connection_stream::is_writable() const { return ready_within(c_.fd, POLLOUT, waits::answer_silence_most); }

ssize_t connection_stream::read(char* ptr, size_t size)
{
    if (read_ended_ || overflowed_)
        return -1;
    // Only a read past the limit fails: with request_bytes_ at 1000, a request of exactly 1000
    // bytes comes in whole, and one more read sets overflowed_.
    if (read_ >= request_bytes_) {
        overflowed_ = true;
        return -1;
    }
    size = std::min(size, request_bytes_ - read_);
    if (c_.taken < c_.pending.size()) {
        std::size_t n = std::min(size, c_.pending.size() - c_.taken);
        std::memcpy(ptr, c_.pending.data() + c_.taken, n);
        c_.taken += n;
        read_ += n;
        return static_cast<ssize_t>(n);
    }
    // The shorter of the two limits: 9 s after request_begin, 1 s is left of the body's 10, so the
    // read waits 1 s rather than 2.
    steady::duration left = std::min<steady::duration>(waits::silence_most, until_ - steady::now());
    if (left <= steady::duration::zero() || !ready_within(c_.fd, POLLIN, left)) {
        read_ended_ = true;
        return -1;
    }
    ssize_t n = ::recv(c_.fd, ptr, size, 0);
    if (n <= 0) {
        read_ended_ = true;
        return n < 0 ? -1 : 0;
    }
    read_ += static_cast<std::size_t>(n);
    return n;
}

ssize_t connection_stream::write(const char* ptr, size_t size)
{
    for (std::size_t done = 0; done < size;) {
        if (write_failed_ || !ready_within(c_.fd, POLLOUT, waits::answer_silence_most)) {
            write_failed_ = true;
            return -1;
        }
        // MSG_NOSIGNAL makes a closed peer an error instead of a SIGPIPE. MSG_DONTWAIT lets send
        // take just what fits; the loop then polls for the rest, with a fresh time limit.
        ssize_t n = ::send(c_.fd, ptr + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0) {
            write_failed_ = true;
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(size);
}

void connection_stream::get_remote_ip_and_port(std::string& ip, int& port) const { address_of(c_.fd, true, ip, port); }

void connection_stream::get_local_ip_and_port(std::string& ip, int& port) const { address_of(c_.fd, false, ip, port); }

bool connection_stream::gone() const
{
    if (ending_)
        return true;
    // POLLRDHUP tells of the client's closed end even while bytes it sent are still unread; the
    // zero timeout keeps a handler from waiting here.
    pollfd p{c_.fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace sndstudio
