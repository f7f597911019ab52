// The studio's routes: its page's files and its interface.
#pragma once

#include <memory>

#include <httplib.h>

#include "sndstudio/file_form.h"
#include "sndstudio/scummvm_renders.h"
#include "sndstudio/server.h"
#include "sndstudio/sound_source.h"

namespace sndstudio {

class studio {
public:
    // The game or the file config names (source_open), the file in form.
    studio(const studio_config& config, file_form form) : config_(config), source_(source_open(config, form)) {}

    // The page's files at "/" + name (index.html at "/" too), and under
    // /api/: GET game, GET, PUT and DELETE sound/N, POST render?as=,
    // pcm?as=&from=&ticks=, shape?as=, import and import/channels
    // (sndstudio/import_answers.h), export?kind=, rebuild and run.  The
    // sounds are the source's (sndstudio/sound_source.h), which the routes
    // ask, never which it is.  GET game gives the source's facts, each
    // sound's number, ETag and bytes where they read, and its seconds and
    // notes a channel or its fault; "interpreter": -a's version, else the
    // source's, or null; "interpreter_from": "-a", the file it was read
    // from or null; "interpreter_default": what ScummVM takes where none is
    // known (a file: as for version 2); "versions":
    // sndrender::interpreter_versions.  GET sound/N and a PUT's answer carry
    // the sound's ETag (etag_of its stored bytes; a file's sound as an
    // object); a PUT or DELETE meets its If-Match or If-None-Match
    // (conditions_check) on the sound as it is then.  rebuild answers the
    // source's; run {"started": true}, or {"started": false, "running":
    // true} while the one it started runs (a game's refusals 409).  pcm
    // answers a WAV at 44,100 Hz of four tracks, each a channel alone
    // (sndrender::tracks_wav), of the whole sound or of ticks [from, from +
    // ticks), a span refused (400) where from or ticks is no whole number or
    // it passes the sound's end; it and a WAV export are written as they
    // render (sndstudio/render_answers.h); shape {"channels": [[[tick,
    // att], ...] x 4]}, sndrender::shape_of's runs.  An export takes what
    // a save into the source takes.  A refusal answers {"error": ...} with
    // its status: 400 for a request that is wrong (a sound too, one the game
    // would not take; a rebuild, delete or run of a file), 404 for what is
    // not there, 409 for a change the source's state prevents (held by
    // another program, damaged, not writable, records that no VOL files of
    // its version hold), 412 for a condition not met, 413 for a render of a
    // sound (or a span of one) past 60 minutes.  A render stops once its
    // client has gone.
    void routes(httplib::Server& svr);

private:
    void page_file(const httplib::Request& req, httplib::Response& res) const;
    void game_get(httplib::Response& res) const;
    void sound_get(int n, httplib::Response& res) const;
    void sound_put(int n, const httplib::Request& req, httplib::Response& res);
    void sound_delete(int n, const httplib::Request& req, httplib::Response& res);
    void render_post(const httplib::Request& req, httplib::Response& res) const;
    void scummvm_render_post(const httplib::Request& req, httplib::Response& res) const;
    void pcm_post(const httplib::Request& req, httplib::Response& res) const;
    void shape_post(const httplib::Request& req, httplib::Response& res) const;
    void export_post(const httplib::Request& req, httplib::Response& res) const;
    void rebuild_post(httplib::Response& res);
    void run_post(httplib::Response& res);

    studio_config config_;
    std::unique_ptr<sound_source> source_;  // the game or the file, its changes one at a time
    mutable scummvm_renders scummvm_;
};

}  // namespace sndstudio
