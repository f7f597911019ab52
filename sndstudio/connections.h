// The studio's connections: each waits for its request without a thread,
// and is served by a pool of threads once the request's head is in.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include <httplib.h>

#include "sndstudio/connection_stream.h"

namespace sndstudio {

class connection_pool;

// cpp-httplib's server, its connections kept by a pool of the studio's
// own.  A connection waiting for a request, idle or sending its head or
// its body slowly, holds no thread: one thread watches them all, closes
// one that is silent for 2 s or whose head is not whole 5 s after its
// first byte, and hands a connection whose head is whole to a worker (4
// at first, more as they are all busy, 32 at most).  A request whose body
// is not all in (request_body, asked once its head is read) goes back to
// the watcher until it is, or is late: not whole 10 s after the head, or
// silent for 2 s; or past request_bytes with its head.  A worker never
// waits for a byte of a request; a client that takes nothing of an answer
// for 5 s is dropped.  A connection answered with an error, or told to by
// connection_close_after, is closed after the answer; what the client
// still sends is read and dropped for a moment first, so that it gets the
// answer rather than a reset.
class pooled_server : public httplib::Server {
public:
    explicit pooled_server(std::size_t request_bytes);
    ~pooled_server() override;

    // Listens once bound (bind_to_port, bind_to_any_port), as
    // listen_after_bind, with a backlog of its own: cpp-httplib's is 5
    // connections, and a burst past it waits on TCP's retries, a second
    // and more.
    bool listen_bound();

    // Closes every connection, a request being answered too (its
    // client_gone turns true), and waits for the workers: once listening
    // has ended.
    void connections_end();

private:
    bool process_and_close_socket(socket_t sock) override;

    std::unique_ptr<connection_pool> pool_;
};

// The status said of an answer whose client left before its end, as web
// servers log it.
inline constexpr int client_gone_status = 499;

// For a handler, of the request it is answering on a worker: whether its
// client has closed its connection (or the studio is ending).
bool client_gone();
// For an answer written as it is made: it stopped short, and is to be said
// with status (client_gone_status where its client left).
void answer_cut_off(int status);
// Of the answer just written: the status it is to be said with where it
// stopped short (a write failed: client_gone_status), else none.
std::optional<int> answer_cut();
// The connection is closed once the answer is written.
void connection_close_after();
// For the pre-routing handler, of the request whose head it has: whether
// its body is in hand, late or past request_bytes; or put aside now, for
// its body to be awaited without a worker.  A request put aside is served
// again from its head once its body has come (or is late); what is
// answered to it now is dropped, and nothing is to be said of it.
body_now request_body(const httplib::Request& req);
bool request_put_aside();

}  // namespace sndstudio
