/*
 * Passes each connection between one watching thread, which awaits bytes, and workers, which
 * answer requests. take puts a socket in arriving_; watch polls it and reads until a head is whole
 * or an awaited body is settled; hand_on queues it in ready_; work runs serve, then returns it to
 * the watcher or closes it. The queues, busy_, idle_ and workers_ are shared under mutex_, and an
 * eventfd wakes the watcher from its poll. The free functions at the end reach the request being
 * answered through a thread-local pointer.
 */
#include "sndstudio/connections.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sndstudio/connection_stream.h"

namespace sndstudio {
namespace {

constexpr std::size_t head_bytes_most = 64 << 10;  // bytes of a request's line and headers
constexpr std::size_t read_block = 16 << 10;       // bytes read from a waiting connection at a time
constexpr int read_blocks_at_once = 64;            // blocks, then the other connections' turn
constexpr std::size_t workers_first = 4;           // threads
constexpr std::size_t workers_most = 32;           // threads
constexpr std::size_t waiting_most = 256;          // connections; past it the longest silent one is closed
constexpr std::size_t bodies_bytes_most = 256 << 20;  // of bodies awaited at once; past it they wait their turn
constexpr int answers_per_connection = 100;        // requests
constexpr int backlog = 1024;                      // connections the kernel holds before they are accepted
constexpr char head_end[] = "\r\n\r\n";

// The pool takes each socket as cpp-httplib's accepting thread hands it
// over: nothing waits on that thread.
struct at_once_queue : httplib::TaskQueue {
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

// The earliest of the limits that apply. A connection last heard at 10 s whose head began at 6 s
// is due at 11 s, by the head's 5 s, not at 12 s by silence. An awaited body's limit replaces the
// head's.
steady::time_point deadline_of(const connection& c)
{
    steady::time_point at = c.heard + waits::silence_most;
    if (c.closing)
        at = std::min(at, c.closing_until);
    if (c.body)
        at = std::min(at, c.body->from + waits::body_most);
    else if (c.head_from)
        at = std::min(at, *c.head_from + waits::head_most);
    return at;
}

// Set by serve for as long as its stream lives, and null on other threads, where the functions
// below fall back to a plain answer.
thread_local connection_stream* serving = nullptr;

}  // namespace

class connection_pool {
public:
    using serve_fn = std::function<bool(httplib::Stream&, bool last, bool& closed)>;

    connection_pool(serve_fn serve, std::size_t request_bytes)
        : serve_(std::move(serve)), request_bytes_(request_bytes), wake_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        watcher_ = std::thread([this] { watch(); });
        // The watcher already runs and may add workers through hand_on, so the first ones are
        // added under the lock too.
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < workers_first; i++)
            workers_.emplace_back([this] { work(); });
    }
    ~connection_pool() { end(); }
    connection_pool(const connection_pool&) = delete;
    connection_pool& operator=(const connection_pool&) = delete;

    void take(int fd)
    {
        connection c;
        c.fd = fd;
        c.heard = steady::now();
        watch_again(std::move(c));
    }

    void end()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A second call, as from the destructor after connections_end, finds the flag set and
            // has nothing left to join.
            if (ending_)
                return;
            ending_ = true;
            // Shutting down wakes a worker that waits on its socket. The descriptor is not closed
            // here: its worker still uses it and closes it afterwards.
            for (int fd : busy_)
                ::shutdown(fd, SHUT_RDWR);
            for (const connection& c : arriving_)
                ::close(c.fd);
            for (const connection& c : ready_)
                ::close(c.fd);
            arriving_.clear();
            ready_.clear();
        }
        work_ready_.notify_all();
        wake();
        watcher_.join();
        for (std::thread& t : workers_)  // none is added once ending
            t.join();
        ::close(wake_fd_);
    }

private:
    void wake()
    {
        // The eventfd adds up its writes, so several wakes before the watcher reads it count as
        // one, and a wake sent before the poll begins is not lost.
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
    }

    // To the watching thread: a new connection, or one answered.
    void watch_again(connection c)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ending_) {
            ::close(c.fd);
            return;
        }
        arriving_.push_back(std::move(c));
        wake();
    }

    // To the workers: a connection whose head is whole, and its body
    // where one was awaited.
    void hand_on(connection c)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ending_) {
            ::close(c.fd);
            return;
        }
        ready_.push_back(std::move(c));
        // A thread is added only when the queue outgrows the waiting workers: with 4 idle, the
        // fifth queued connection starts one. idle_ drops only when a woken worker has the lock
        // again, which is also when it takes its connection, so the two stay comparable.
        if (ready_.size() > idle_ && workers_.size() < workers_most)
            workers_.emplace_back([this] { work(); });
        work_ready_.notify_one();
    }

    enum class heard_now { more_to_come, whole, ended };

    // Reads what has come, without waiting: whole once the head is, or
    // the body awaited has ended or passed request_bytes (its state says).
    heard_now read_what_came(connection& c, steady::time_point now) const
    {
        char block[read_block];
        // At most 64 blocks of 16 KiB, 1 MiB, are read in a turn, so one fast sender can't hold up
        // the others.
        for (int i = 0; i < read_blocks_at_once; i++) {
            ssize_t n = ::recv(c.fd, block, sizeof block, MSG_DONTWAIT);
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? heard_now::more_to_come
                                                                                  : heard_now::ended;
            if (n == 0)
                return heard_now::ended;
            c.heard = now;
            if (c.closing)
                continue;
            if (c.body) {
                c.pending.append(block, static_cast<std::size_t>(n));
                // The limit is on head and body together. A request past it is returned as whole,
                // so that a worker answers it instead of the connection just being closed.
                if (c.pending.size() > request_bytes_)
                    c.body->now = body_awaited::state::too_long;
                else if (c.body->framing.ended(std::string_view(c.pending).substr(c.body->head_bytes)))
                    c.body->now = body_awaited::state::whole;
                else
                    continue;
                return heard_now::whole;
            }
            if (!c.head_from)
                c.head_from = now;
            // The blank line may be split between two reads, so the search starts 3 bytes back:
            // "\r\n\r" at the end of one block and "\n" at the start of the next are still found.
            std::size_t from = c.pending.size() < 3 ? 0 : c.pending.size() - 3;
            c.pending.append(block, static_cast<std::size_t>(n));
            if (c.pending.find(head_end, from) != std::string::npos)
                return heard_now::whole;
            // Tested after the search, so a block that completes the head passes even when it
            // takes pending beyond the limit.
            if (c.pending.size() > head_bytes_most)
                return heard_now::ended;
        }
        return heard_now::more_to_come;
    }

    void watch()
    {
        std::vector<connection> waiting, still;
        std::vector<pollfd> polls;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (ending_)
                    break;
                for (connection& c : arriving_)
                    waiting.push_back(std::move(c));
                arriving_.clear();
            }
            // The watcher owns what is in waiting, so it can close the longest silent connection
            // without asking a worker.
            while (waiting.size() > waiting_most) {
                auto oldest = std::min_element(waiting.begin(), waiting.end(), [](const connection& a, const connection& b) {
                    return a.heard < b.heard;
                });
                ::close(oldest->fd);
                waiting.erase(oldest);
            }
            std::size_t bodies_bytes = 0;
            for (const connection& c : waiting)
                bodies_bytes += c.body ? c.pending.size() : 0;
            steady::time_point now = steady::now(), soonest = now + waits::silence_most;
            polls.assign(1, pollfd{wake_fd_, POLLIN, 0});
            for (const connection& c : waiting) {
                soonest = std::min(soonest, deadline_of(c));
                // Without room an awaited body is polled for no events: its bytes stay in the
                // kernel, while a hangup or error is still reported.
                bool room = !c.body || bodies_bytes < bodies_bytes_most;
                polls.push_back({c.fd, static_cast<short>(room ? POLLIN : 0), 0});
            }
            // Rounded up, since rounding 0.4 ms down to 0 would make the loop spin until the
            // deadline.
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(soonest - now).count();
            ::poll(polls.data(), polls.size(), static_cast<int>(std::max<long long>(wait, 0)));
            std::uint64_t woken;
            // Reading sets the eventfd back to zero; otherwise the next poll would return at once.
            [[maybe_unused]] ssize_t n = ::read(wake_fd_, &woken, sizeof woken);

            now = steady::now();
            still.clear();
            for (std::size_t i = 0; i < waiting.size(); i++) {
                connection& c = waiting[i];
                // polls[0] is the eventfd, so the connection at i has its entry at i + 1.
                heard_now heard = polls[i + 1].revents != 0 ? read_what_came(c, now) : heard_now::more_to_come;
                // Only a body gets an answer for being late. A connection with no body awaited is
                // closed without one below.
                if (heard == heard_now::more_to_come && c.body && now >= deadline_of(c)) {
                    c.body->now = body_awaited::state::late;  // answered as such
                    heard = heard_now::whole;
                }
                if (heard == heard_now::whole)
                    hand_on(std::move(c));
                else if (heard == heard_now::ended || now >= deadline_of(c))
                    ::close(c.fd);
                else
                    still.push_back(std::move(c));
            }
            waiting.swap(still);
        }
        for (const connection& c : waiting)
            ::close(c.fd);
    }

    void work()
    {
        for (;;) {
            connection c;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                idle_++;
                work_ready_.wait(lock, [this] { return ending_ || !ready_.empty(); });
                idle_--;
                if (ending_)
                    return;
                c = std::move(ready_.front());
                ready_.pop_front();
                // Done under the lock that took it off ready_, so end finds the connection in one
                // place or the other.
                busy_.insert(c.fd);
            }
            bool kept = serve(c);
            {
                // Taken out of busy_ before the descriptor is closed: its number may be reused at
                // once, and end would then shut down a different connection.
                std::lock_guard<std::mutex> lock(mutex_);
                busy_.erase(c.fd);
            }
            if (kept)
                watch_again(std::move(c));
            else
                ::close(c.fd);
        }
    }

    // Answers the connection's requests while whole heads are in hand;
    // false when it is to be closed now, else it is for the watcher (a
    // request put aside for its body too, to be read again from its head).
    bool serve(connection& c)
    {
        connection_stream stream(c, request_bytes_, ending_);
        serving = &stream;
        for (bool again = true; again;) {
            stream.request_begin();
            // The answer about to be given is counted in: with 99 behind it, this is the 100th and
            // the last.
            bool last = c.answers + 1 >= answers_per_connection, closed = false, answered = false;
            try {
                // An exception leaves answered false, so the connection is closed below and the
                // worker thread lives on.
                answered = serve_(stream, last, closed);
            } catch (...) {
            }
            if (stream.put_aside() && answered && !ending_) {
                serving = nullptr;
                // The head will be read again from the start, so pending keeps it, and body stays
                // set for the watcher. The request is not counted as an answer yet.
                c.taken = 0;
                c.heard = steady::now();
                c.head_from.reset();
                return true;
            }
            c.answers++;
            // Drops just what this request used; bytes of a following request move to the front,
            // where the next round expects its head.
            c.pending.erase(0, c.taken);
            c.taken = 0;
            c.body.reset();
            if (!answered || stream.broken() || ending_) {
                serving = nullptr;
                return false;
            }
            // Only the sending side is shut, so the client sees the end of the answer while the
            // watcher goes on reading and dropping what still comes, until closing_until at most.
            if (closed || last || stream.close_wanted()) {
                ::shutdown(c.fd, SHUT_WR);
                c.pending.clear();
                c.closing = true;
                c.closing_until = steady::now() + waits::linger_most;
                break;
            }
            // A whole head already in hand is answered now: the watcher looks for a head's end
            // only when new bytes come.
            again = c.pending.find(head_end) != std::string::npos;
        }
        serving = nullptr;
        c.heard = steady::now();
        c.head_from.reset();
        // Part of the next head is already here, so its time starts now rather than at its next
        // byte.
        if (!c.closing && !c.pending.empty())
            c.head_from = c.heard;
        return true;
    }

    serve_fn serve_;
    std::size_t request_bytes_;
    int wake_fd_;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::vector<connection> arriving_;  // for the watcher
    std::deque<connection> ready_;      // for the workers
    std::set<int> busy_;                // on a worker
    std::size_t idle_ = 0;              // workers waiting for a connection
    std::atomic<bool> ending_{false};
    std::vector<std::thread> workers_;
    std::thread watcher_;
};

pooled_server::pooled_server(std::size_t request_bytes)
{
    new_task_queue = [] { return new at_once_queue; };
    // What the Keep-Alive header tells the client, and the socket's own timeouts.
    set_keep_alive_max_count(answers_per_connection);
    set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(waits::silence_most).count());
    set_read_timeout(waits::silence_most);
    set_write_timeout(waits::answer_silence_most);
    pool_ = std::make_unique<connection_pool>(
        [this](httplib::Stream& stream, bool last, bool& closed) {
            return process_request(stream, last, closed, nullptr);
        },
        request_bytes);
}

// Workers call process_request on this object, so they are joined before any of it is destroyed.
pooled_server::~pooled_server() { connections_end(); }

// Needs a bound socket in svr_sock_; the backlog is set before accepting starts.
bool pooled_server::listen_bound()
{
    ::listen(svr_sock_, backlog);
    return listen_after_bind();
}

void pooled_server::connections_end() { pool_->end(); }

// The pool owns the socket from here on and closes it, whatever becomes of its requests.
bool pooled_server::process_and_close_socket(socket_t sock)
{
    pool_->take(sock);
    return true;
}

bool client_gone() { return serving != nullptr && serving->gone(); }

void answer_cut_off(int status)
{
    if (serving != nullptr)
        serving->cut_set(status);
}

std::optional<int> answer_cut()
{
    if (serving == nullptr)
        return std::nullopt;
    // A status set by the handler goes before a failed write, which by itself means the client
    // left.
    if (serving->cut_status())
        return serving->cut_status();
    return serving->broken() ? std::optional<int>(client_gone_status) : std::nullopt;
}

void connection_close_after()
{
    if (serving != nullptr)
        serving->close_set();
}

body_now request_body(const httplib::Request& req)
{
    return serving != nullptr ? serving->body_of(req) : body_now::in_hand;
}

bool request_put_aside() { return serving != nullptr && serving->put_aside(); }

}  // namespace sndstudio
