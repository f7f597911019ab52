/*
 * Gives cpp-httplib the bytes already collected in pending, and sends its answer with a bound on
 * each wait. request_begin opens the whole of pending for reading the head; body_of then sets the
 * end at the body's, or leaves the body to the watcher, after which writes are swallowed. The read
 * offset and the awaited body are kept in the connection, so they outlast the stream.
 */
#include "sndstudio/connection_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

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
    // The end is fixed once, so a poll interrupted by a signal is retried for the time left only.
    steady::time_point until = steady::now() + wait;
    for (;;) {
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
    read_end_ = c_.pending.size();
    put_aside_ = close_wanted_ = false;
    cut_status_.reset();
}

body_now connection_stream::body_of(const httplib::Request& req)
{
    if (c_.body) {
        if (c_.body->now == body_awaited::state::late)
            return body_now::late;
        if (c_.body->now == body_awaited::state::too_long)
            return body_now::too_long;
        read_end_ = c_.body->head_bytes + c_.body->framing.size();
        return body_now::in_hand;
    }
    body_framing framing(req);
    if (framing.ended(std::string_view(c_.pending).substr(c_.taken))) {
        read_end_ = c_.taken + framing.size();
        return body_now::in_hand;
    }
    if (c_.pending.size() > request_bytes_)
        return body_now::too_long;
    // taken is the head's length here, as the request starts at pending's first byte. The framing
    // moves along with its scan position, so the watcher goes on where this scan stopped.
    c_.body = body_awaited{c_.taken, std::move(framing), steady::now()};
    put_aside_ = true;
    return body_now::put_aside;
}

bool connection_stream::is_readable() const { return c_.taken < read_end(); }

bool connection_stream::is_writable() const
{
    return put_aside_ || ready_within(c_.fd, POLLOUT, waits::answer_silence_most);
}

ssize_t connection_stream::read(char* ptr, size_t size)
{
    // The inner min keeps the subtraction from wrapping below zero should taken be past the end; n
    // is then 0.
    std::size_t n = std::min(size, read_end() - std::min(c_.taken, read_end()));
    std::memcpy(ptr, c_.pending.data() + c_.taken, n);
    c_.taken += n;
    return static_cast<ssize_t>(n);
}

ssize_t connection_stream::write(const char* ptr, size_t size)
{
    if (put_aside_)
        return static_cast<ssize_t>(size);
    for (std::size_t done = 0; done < size;) {
        // A failure sticks: later writes return at once instead of waiting out the silence again.
        if (write_failed_ || !ready_within(c_.fd, POLLOUT, waits::answer_silence_most)) {
            write_failed_ = true;
            return -1;
        }
        // MSG_NOSIGNAL turns a closed peer into an error rather than a SIGPIPE, and MSG_DONTWAIT
        // leaves all waiting to ready_within.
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
    pollfd p{c_.fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace sndstudio
