/*
 * Holds what the actions on sounds share: telling whether data is for this sound chip, summing up
 * a sound, naming what is wrong with it, and storing or removing one behind checks. sound_store()
 * looks at the data first, then at the state of the whole game, and only then writes.
 * sound_trouble() returns its finding as text and leaves the decision to the caller, while the
 * checks ahead of a change end the action with fail().
 */
#include "sndgame/sounds.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "lib/bytes.h"
#include "lib/error.h"
#include "lib/text.h"
#include "sound/object_read.h"

namespace sndgame {

bool for_this_chip(const std::vector<std::uint8_t>& data)
{
    // The size is tested first because the word takes two bytes; shorter data counts as not for
    // this chip.
    return data.size() >= 2 && u16_read(data.data()) == game::pcjr_sound_first_word;
}

sound_summary summary_of(const sound::sound_object& object)
{
    std::int64_t ticks = 0;
    std::string notes;
    for (const auto& channel : object) {
        // The channels sound together, so the longest one sets the length: 120, 90, 60 and 0 ticks
        // give 120, not 270.
        ticks = std::max(ticks, sound::channel_ticks(channel));
        if (!notes.empty())
            notes += '/';
        notes += std::to_string(channel.notes.size());
    }
    return {notes, static_cast<double>(ticks) / sound::ticks_per_second};
}

// A change that appends to a VOL file goes ahead only in a whole game.
void damage_refuse(game_folder& g, const char* hint)
{
    constexpr std::size_t named_at_most = 10;
    std::vector<game_folder::damaged_entry> damage = g.damage();
    if (damage.empty())
        return;
    std::string text;
    bool sounds = false;
    for (std::size_t i = 0; i < damage.size(); i++) {
        // Looks at all the damage, beyond the entries that are named, so the hint appears even if
        // the only damaged sound is twelfth in the list.
        sounds |= damage[i].kind == game::kind::sound;
        if (i < named_at_most)
            text += (i > 0 ? "; " : "") + terminal_safe(damage[i].text);
    }
    // With 13 damaged entries ten are named and "; and 3 more" follows.
    if (damage.size() > named_at_most)
        text += "; and " + std::to_string(damage.size() - named_at_most) + " more";
    if (sounds)
        text += hint;
    fail("%s(): the game is damaged, nothing changed: %s\n", "main", text.c_str());
}

// An empty result means that object has been decoded and may be used; with any other result the
// caller should not rely on it.
std::string sound_trouble(const resource& r, sound::sound_object& object)
{
    if (!r.fault.empty())
        return "damaged: " + r.fault;
    if (!for_this_chip(r.data)) {
        char what[64];
        std::snprintf(what, sizeof what, "for other sound hardware (first word 0x%04X)",
                      r.data.size() >= 2 ? unsigned{u16_read(r.data.data())} : 0u);
        return what;
    }
    std::string fault;
    object = sound::object_decode(r.data, fault);
    return fault.empty() ? "" : "damaged: " + fault;
}

std::string game_name(const game_folder& g)
{
    std::filesystem::path folder = std::filesystem::absolute(g.folder()).lexically_normal();
    // A path such as "." normalises to one with a separator at its end, whose filename() is empty;
    // its parent path ends in the folder's name.
    if (folder.filename().empty())
        folder = folder.parent_path();
    return folder.filename().string();
}

void sound_check(const std::vector<std::uint8_t>& data)
{
    // Data under two bytes has no first word to quote, so it is left to object_read() below.
    if (data.size() >= 2 && !for_this_chip(data))
        fail("%s(): input is not a sound object for this sound chip: its first word is 0x%04X, not 0x0008\n", "main",
             unsigned{u16_read(data.data())});
    sound::object_read(data);  // an object that does not fit its own header is refused here
    if (data.size() > max_sound_bytes)
        fail("%s(): sound too large for a resource: %zu bytes, at most %zu\n", "main", data.size(), max_sound_bytes);
}

void sound_store(game_folder& g, int n, const std::vector<std::uint8_t>& data, bool verbose, const char* hint)
{
    sound_check(data);
    damage_refuse(g, hint);
    g.sound_put(n, data, verbose);
}

void sound_remove(game_folder& g, int n, bool verbose)
{
    if (g.entry(game::kind::sound, n).empty)
        fail("%s(): no sound %d in the game\n", "main", n);
    // It appends nothing and writes only the sound directory: it is how a damaged entry is cleared.
    g.sound_delete(n, verbose);
}

}  // namespace sndgame
