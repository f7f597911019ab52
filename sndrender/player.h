// Playing a sound as an interpreter of the game plays it: each channel's
// attenuation tick by tick.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sndrender {

enum class player_kind {
    as_written,  // each note at its attenuation to its end, as the chip plays one write
    pcjr,        // the PCjr and Tandy 1000: loud notes softer, and from 2.900 the fade
    pc_speaker,  // the IBM PC: tone 1 alone, at full volume
    scummvm,     // ScummVM, run on the sound (scummvm_play.h): the audio kinds only
};

struct player {
    player_kind kind = player_kind::as_written;
    std::string name;                     // as given: "2.917", "pc"
    int version = 0;                      // x 1000: 2917; 0 unless pcjr
    std::span<const std::int8_t> fade;    // empty where notes do not fade

    // The attenuation channel k plays at tick i of a note of attenuation n
    // (0..15), i counted from 0.
    int attenuation(int k, int n, std::int64_t i) const;
    // The first tick after i at which that attenuation changes, or none.
    std::optional<std::int64_t> change_after(int k, int n, std::int64_t i) const;
    // Whether channel k sounds at all.
    bool sounds(int k) const;
    // What it does, for -v: "interpreter 2.440: ...".
    std::string description() const;
};

// The interpreter named by text: a version as "2.917", "3.002.149", "2.9"
// or "3" (major 2 or 3; the digits after the first point read as
// thousandths), or "pc" in any case; none for anything else ("scummvm"
// too: only the command lines take it, through player_option).
std::optional<player> player_of(const std::string& text);

// -a scummvm: the sound as ScummVM plays it.
player scummvm_player();

}  // namespace sndrender
