// The studio's connections: each waits for its request without a thread,
// and is served by a pool of threads once the request's head is in.
#pragma once

#include <cstddef>
#include <memory>

#include <httplib.h>

namespace sndstudio {

class connection_pool;

// cpp-httplib's server, its connections kept by a pool of the studio's
// own.  A connection waiting for a request, idle or sending its head
// slowly, holds no thread: one thread watches them all, closes one that
// is silent for 2 s or whose head is not whole 5 s after its first byte,
// and hands a connection whose head is whole to a worker (4 at first,
// more as they are all busy, 32 at most).  On a worker, a request's body
// must come within 10 s, with no silence of 2 s, and hold at most
// request_bytes bytes with its head; a client that takes nothing of an
// answer for 5 s is dropped.  A connection answered with an error, or
// told to by connection_close_after, is closed after the answer; what
// the client still sends is read and dropped for a moment first, so that
// it gets the answer rather than a reset.
class pooled_server : public httplib::Server {
public:
    explicit pooled_server(std::size_t request_bytes);
    ~pooled_server() override;

    // Closes every connection, a request being answered too (its
    // client_gone turns true), and waits for the workers: once listening
    // has ended.
    void connections_end();

private:
    bool process_and_close_socket(socket_t sock) override;

    std::unique_ptr<connection_pool> pool_;
};

// For a handler, of the request it is answering on a worker: whether its
// client has closed its connection (or the studio is ending).
bool client_gone();
// The connection is closed once the answer is written.
void connection_close_after();
// Whether the request held more than the server's request_bytes: reading
// it stopped there.
bool request_overflowed();

}  // namespace sndstudio
