/*
 * Serves the sounds of a game folder, opening the folder again for each listing, read or change,
 * so no entry is kept between requests. A change takes changes_, then the game's lock, then opens
 * the folder, and only then tests its conditions and writes. sound_in gives reads, saves and
 * deletes the same view of one entry.
 */
#include "sndstudio/game_source.h"

#include <cstdio>

#include "format/game_format.h"
#include "lib/error.h"
#include "lib/text.h"
#include "sndgame/game_lock.h"
#include "sndgame/sounds.h"
#include "sndstudio/sound_now.h"

using nlohmann::json;

namespace sndstudio {
namespace {

constexpr const char* damage_hint_page = "; clear a damaged sound entry to save";

// An empty entry gives taken false and no bytes; a damaged one gives taken true and no bytes. Both
// set trouble, which read() and remove() use as the text of their refusals.
sound_now sound_in(sndgame::game_folder& g, int n)
{
    sound_now now;
    std::string named = "sound " + std::to_string(n);
    sndgame::resource_entry e = g.entry(game::kind::sound, n);
    now.taken = !e.empty;
    if (e.empty) {
        now.trouble = "no " + named + " in the game";
        return now;
    }
    sndgame::resource r = g.resource_read(e);
    if (!r.fault.empty()) {
        now.trouble = named + " is damaged: " + r.fault;
        return now;
    }
    // No return here: the bytes are kept beside the trouble, so read() refuses the sound while a
    // save still has its present bytes to work from.
    if (!sndgame::for_this_chip(r.data))
        now.trouble = named + " is for other sound hardware";
    now.bytes = std::move(r.data);
    return now;
}

// What a save into the game refuses of the sound itself, as a request
// that is wrong.
void save_check(const std::vector<std::uint8_t>& object)
{
    try {
        sndgame::sound_check(object);
    } catch (const run_error& e) {
        throw refusal(400, said(e));
    }
}

json vol_json(const sndgame::game_folder::vol_use& use)
{
    return {{"held", use.held}, {"unnamed", use.unnamed}};
}

}  // namespace

source_facts game_source::list(const std::function<void(int, const sndgame::resource&)>& each) const
{
    sndgame::game_folder g = sndgame::game_folder::open(config_.game);
    for (int n = 0; n < g.count(game::kind::sound); n++) {
        // Only empty entries are skipped: with 0 and 2 filled and 1 empty, each gets 0 and 2. A
        // damaged sound is passed on as well, with its fault set.
        sndgame::resource_entry e = g.entry(game::kind::sound, n);
        if (!e.empty)
            each(n, g.resource_read(e));
    }
    source_facts facts;
    for (const sndgame::leftover& l : sndgame::leftovers_of(g.folder()))
        facts.leftovers.push_back({{"name", l.name}, {"bytes", l.size}});
    facts.interpreter = g.interpreter();
    facts.interpreter_from = g.interpreter_source();
    facts.version = g.version();
    facts.fields = {{"folder", sndgame::game_name(g)}, {"vol", vol_json(g.use())}};
    return facts;
}

std::vector<std::uint8_t> game_source::read(int n) const
{
    sndgame::game_folder g = sndgame::game_folder::open(config_.game);
    sound_now now = sound_in(g, n);
    if (!now.trouble.empty())
        throw refusal(404, now.trouble);
    // bytes is set here, since sound_in leaves it out only where it also sets trouble.
    return std::move(*now.bytes);
}

std::string game_source::write(int n, std::vector<std::uint8_t> packed, const conditions& met)
{
    std::lock_guard<std::mutex> turn(changes_);
    std::string etag;
    change_make([&] {
        // Held before the folder is opened, so that the entry met judges is still the one
        // sound_store replaces; a folder opened first could be out of date once the lock is had.
        sndgame::game_lock held(config_.game, config_.verbose);
        sndgame::game_folder g = sndgame::game_folder::open(config_.game);
        sound_now now = sound_in(g, n);
        met(now.taken, now.etag());
        std::vector<std::uint8_t> object = now.kept(std::move(packed));
        // Checks the merged object, the one that is stored, and not the request's own bytes.
        save_check(object);
        sndgame::sound_store(g, n, object, config_.verbose, damage_hint_page);
        etag = etag_of(object);
    });
    if (config_.verbose)
        std::printf("saved sound %d into the game\n", n);
    return etag;
}

void game_source::remove(int n, const conditions& met)
{
    std::lock_guard<std::mutex> turn(changes_);
    change_make([&] {
        sndgame::game_lock held(config_.game, config_.verbose);
        sndgame::game_folder g = sndgame::game_folder::open(config_.game);
        sound_now now = sound_in(g, n);
        met(now.taken, now.etag());
        // Comes after met, so a failed condition is reported ahead of a missing sound. A damaged
        // entry passes, being taken, which is how it can be cleared.
        if (!now.taken)
            throw refusal(404, now.trouble);
        sndgame::sound_remove(g, n, config_.verbose);  // a damaged entry too: it appends nothing
    });
    if (config_.verbose)
        std::printf("deleted sound %d from the game\n", n);
}

void game_source::export_check(const std::vector<std::uint8_t>& object) const
{
    save_check(object);
}

json game_source::rebuild()
{
    std::lock_guard<std::mutex> turn(changes_);
    sndgame::game_folder::vol_use before{}, after{};
    change_make([&] {
        sndgame::game_lock held(config_.game, config_.verbose);
        sndgame::game_folder g = sndgame::game_folder::open(config_.game);
        // Looked for ahead of the rebuild, so that damage is refused while the VOL files are still
        // as they were.
        sndgame::damage_refuse(g, damage_hint_page);
        before = g.use();
        g.rebuild(config_.verbose);
        after = g.use();
    });
    // Both parts are summed: 90,000 bytes held and 10,000 unnamed count as 100,000 before, and as
    // 90,000 after if no unnamed bytes are left.
    std::uintmax_t was = before.held + before.unnamed, now = after.held + after.unnamed;
    if (config_.verbose)
        std::printf("rebuilt the game's VOL files: %s bytes, now %s\n", count_text(was).c_str(),
                    count_text(now).c_str());
    return {{"before", was}, {"after", now}, {"vol", vol_json(after)}};
}

bool game_source::run()
{
    // changes_ is not taken: the runner has its own mutex, so a save need not wait for ScummVM to
    // start. False means one started earlier is still running.
    return runner_.start(config_.game, config_.verbose);
}

}  // namespace sndstudio
