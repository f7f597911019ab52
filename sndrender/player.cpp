/*
 * Turns an interpreter's name into a player and works out how loud that player makes a note at a
 * given tick. player_of parses the text and picks a fade table by version; attenuation() applies
 * that table and the softening of loud notes, and change_after() searches by calling
 * attenuation(), so the two cannot disagree. The fade is a view of a table the player does not
 * own.
 */
#include "sndrender/player.h"

#include <algorithm>
#include <strings.h>

#include "format/interpreter_format.h"
#include "format/sound_format.h"

namespace sndrender {
namespace {

// Up to three digits at text[at], advancing at; -1 when there are none.
int digits_read(const std::string& text, std::size_t& at, int& count)
{
    int value = 0;
    count = 0;
    // Stopping at three leaves a fourth digit unread, and version_read then refuses it: in
    // "2.9171" the last 1 stands where a point is due.
    while (at < text.size() && count < 3 && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at++] - '0');
        count++;
    }
    return count > 0 ? value : -1;
}

// "2", "2.9", "2.917", "3.002.149" as thousandths: 2000, 2900, 2917, 3002.
std::optional<int> version_read(const std::string& text)
{
    if (text.empty() || (text[0] != '2' && text[0] != '3'))
        return std::nullopt;
    int version = (text[0] - '0') * 1000;
    std::size_t at = 1;
    for (int part = 0; part < 2 && at < text.size(); part++) {
        int count = 0;
        if (text[at++] != '.')
            return std::nullopt;
        int value = digits_read(text, at, count);
        if (value < 0)
            return std::nullopt;
        // Scaled by the digits read, not by value, so leading zeros count: "2.05" gives 5 * 10,
        // hence 2050. The second part is checked for form, then dropped.
        if (part == 0)
            version += count == 1 ? value * 100 : count == 2 ? value * 10 : value;
    }
    if (at != text.size())
        return std::nullopt;
    return version;
}

}  // namespace

int player::attenuation(int k, int n, std::int64_t i) const
{
    // Comes before the switch so that a silent note stays silent on the PC speaker too, where
    // other notes become 0.
    if (n >= sound::silent)
        return sound::silent;
    switch (kind) {
    case player_kind::as_written:
    case player_kind::scummvm: return n;
    case player_kind::pc_speaker: return k == interpreter::speaker_channel ? 0 : sound::silent;
    case player_kind::pcjr: break;
    }
    int a = n;
    // Past its end the fade holds its last entry. The sum is clamped first, and the loud test
    // below sees the faded level, not the written one.
    if (!fade.empty() && k != sound::noise_channel) {
        auto last = static_cast<std::int64_t>(fade.size()) - 1;
        a = std::clamp(a + fade[static_cast<std::size_t>(std::min(i, last))], 0, int{sound::silent});
    }
    return a < interpreter::loud_below ? a + interpreter::loud_step : a;
}

std::optional<std::int64_t> player::change_after(int k, int n, std::int64_t i) const
{
    if (kind != player_kind::pcjr || fade.empty() || k == sound::noise_channel || n >= sound::silent)
        return std::nullopt;
    int now = attenuation(k, n, i);
    // Compares resulting levels, not fade entries, since clamping can hide a step: at n = 14,
    // entries 1 and 3 both give 15. The level is constant past the table, so the search ends
    // there.
    for (auto j = i + 1; j < static_cast<std::int64_t>(fade.size()); j++)
        if (attenuation(k, n, j) != now)
            return j;
    return std::nullopt;
}

bool player::sounds(int k) const
{
    return kind != player_kind::pc_speaker || k == interpreter::speaker_channel;
}

std::string player::description() const
{
    switch (kind) {
    case player_kind::as_written: return "as written: each note at its own attenuation to its end";
    case player_kind::pc_speaker:
        return "interpreter pc: tone 1 alone through the PC speaker, every note at full volume; tones 2 and 3 "
               "and the noise silent";
    case player_kind::scummvm:
        return "as ScummVM plays it: run headless on a game of this sound alone, its audio from the sound's "
               "first sample";
    case player_kind::pcjr: break;
    }
    std::string softer = "notes louder than attenuation 8 play two steps softer";
    if (fade.empty())
        return "interpreter " + name + ": " + softer + ", no fade";
    return "interpreter " + name + ": tone notes swell and fade over " + std::to_string(fade.size()) + " ticks, " +
           softer;
}

player scummvm_player() { return {player_kind::scummvm, "scummvm", 0, {}}; }

std::optional<player> player_of(const std::string& text)
{
    if (::strcasecmp(text.c_str(), "pc") == 0)
        return player{player_kind::pc_speaker, text, 0, {}};
    std::optional<int> version = version_read(text);
    if (!version)
        return std::nullopt;
    player shaped{player_kind::pcjr, text, *version, {}};
    // The first match wins, so the order of the tests matters. A version below both thresholds
    // keeps the empty span, which means no fade.
    if (*version >= interpreter::fade_v3_from_version)
        shaped.fade = interpreter::fade_v3;
    else if (*version >= interpreter::fade_from_version)
        shaped.fade = interpreter::fade_v2;
    return shaped;
}

}  // namespace sndrender
