#include "sndstudio/server.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include <httplib.h>
#include <pthread.h>
#include <sys/socket.h>

#include "lib/error.h"
#include "sndgame/game.h"
#include "sndgame/game_lock.h"
#include "sndgame/journal.h"
#include "sndstudio/connections.h"
#include "sndstudio/file_form.h"
#include "sndstudio/guards.h"
#include "sndstudio/request_log.h"
#include "sndstudio/routes.h"

namespace sndstudio {

void studio_serve(const studio_config& config)
{
    // Nothing is served that cannot be: a folder that is no game is
    // refused as sndgame refuses it, a file that is no sound with what it is.
    // A change of several of the game's files that was cut off is finished
    // first, as the game's next writer would, so that the game served is whole.
    file_form form = file_form::object;
    std::string notices;
    if (!config.game.empty()) {
        if (sndgame::journal_pending(config.game)) {
            sndgame::game_lock finished(config.game, false);  // said after the address
            if (config.verbose)
                notices = "finished a change of the game that was cut off\n";
        }
        sndgame::game_folder::open(config.game);
    } else {
        form = file_form_check(config.file, notices);
    }

    // Ctrl-C and SIGTERM end the server from a thread of their own; no
    // other thread takes them (the server's threads start with this mask).
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    studio s(config, form);
    std::string token = token_new();
    pooled_server svr(max_request_bytes);
    svr.set_payload_max_length(max_body_bytes);
    // The port is the studio's alone: SO_REUSEADDR for a quick restart,
    // and never cpp-httplib's SO_REUSEPORT, which would let a second
    // studio listen on it too and the two answer at random.
    svr.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // An answer goes out in two writes, its head and its body: Nagle's
    // wait for the first one's ACK, which the browser delays, held each
    // of the page's requests some 40 ms.  Accepted sockets take it from
    // the listening one.
    svr.set_tcp_nodelay(true);
    errno = 0;
    int port = config.port == 0 ? svr.bind_to_any_port("127.0.0.1")
                                : (svr.bind_to_port("127.0.0.1", config.port) ? config.port : -1);
    int error = errno;
    if (port <= 0 && error == EADDRINUSE)
        fail("%s(): port %d is in use\n", "main", config.port);
    if (port <= 0)
        fail("%s(): unable to listen on 127.0.0.1 port %d: %s\n", "main", config.port, std::strerror(error));
    answer_said said;
    if (config.verbose)
        said = [&token](const httplib::Request& req, int status) {
            std::printf("%s\n", request_said(req, status, token).c_str());
        };
    guards_install(svr, token, port, said);
    s.routes(svr);

    std::thread stopper([&svr, stops] {
        int sig = 0;
        sigwait(&stops, &sig);
        svr.stop();
    });
    std::printf("http://127.0.0.1:%d/?t=%s\n", port, token.c_str());
    if (!notices.empty())  // said once, after the address the page needs first
        std::printf("%s%s", notices.c_str(), notices.back() == '\n' ? "" : "\n");
    svr.listen_bound();
    svr.connections_end();
    pthread_kill(stopper.native_handle(), SIGTERM);  // ended another way: let the stopper go too
    stopper.join();
}

}  // namespace sndstudio
