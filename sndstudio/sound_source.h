// Where the studio's sounds are kept: a game's folder or one file, chosen
// once at start.  The routes ask the source, never which one it is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sndgame/game.h"
#include "sndstudio/file_form.h"
#include "sndstudio/server.h"

namespace sndstudio {

// What GET game says of the source beside its sounds.
struct source_facts {
    nlohmann::json fields;            // {"folder": "KQ3", "vol": {...}}, or {"file": "tune.ass"}
    nlohmann::json leftovers = nlohmann::json::array();  // [{"name", "bytes"}, ...]
    std::string interpreter;          // its version as the source names it, or empty
    std::string interpreter_from;     // the file that named it, or empty
    int version = 2;                  // the game's version; a file's as version 2
};

// Refuses (refusal 412) a change whose conditions the sound as it is now
// does not meet: taken where its entry is not empty, etag its ETag or empty.
using conditions = std::function<void(bool taken, const std::string& etag)>;

// Each change takes its turn, one at a time, and holds the source (a game
// by sndgame::game_lock) from its first read, its conditions met, to its
// last write; what the source's state prevents (held by another program,
// damaged, not writable) is refusal 409 with what it said.  Refusals are
// thrown as refusal, a tool's other errors as run_error.
class sound_source {
public:
    virtual ~sound_source() = default;

    // Calls each with every sound's number and its resource as read (its
    // fault where it does not), in order; the facts of GET game.
    virtual source_facts list(const std::function<void(int, const sndgame::resource&)>& each) const = 0;
    // Sound n's stored bytes, refused (404) where there are none to serve.
    virtual std::vector<std::uint8_t> read(int n) const = 0;
    // Saves packed as sound n, the stored bytes kept where packed is what
    // read gives now (layout_kept), once met; answers the ETag of its
    // stored bytes.  Refuses (400) a sound a save into the game refuses.
    virtual std::string write(int n, std::vector<std::uint8_t> packed, const conditions& met) = 0;
    // Empties sound n's entry once met; refused (404) where it is empty.
    virtual void remove(int n, const conditions& met) = 0;

    // What only a game does; a file refuses each (400) with why.
    // Refuses (400) of an export what a save into the game refuses.
    virtual void export_check(const std::vector<std::uint8_t>& object) const = 0;
    // Rewrites the VOL files with only what the directories name:
    // {"before", "after", "vol"} (their bytes before and after, their use now).
    virtual nlohmann::json rebuild() = 0;
    // Starts the game in ScummVM: false while the one started before runs.
    virtual bool run() = 0;

protected:
    std::mutex changes_;  // one change at a time
};

// The game's folder where config names one, else the file, in form.
std::unique_ptr<sound_source> source_open(const studio_config& config, file_form form);

}  // namespace sndstudio
