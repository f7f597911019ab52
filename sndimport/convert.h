// From the events of a MIDI file to the notes of a sound.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/sound_format.h"
#include "lib/midi_file.h"
#include "sndimport/options.h"

namespace sndimport {

// Ticks: no channel as long fits an object, even of notes of the longest duration.
inline constexpr std::int64_t max_sound_ticks =
    std::int64_t{sound::max_offset / sound::note_bytes} * sound::max_duration;

// What the conversion changed, by kind; each counted, the first of each
// described.
enum class change {
    dropped_unmapped,
    dropped_short,
    dropped_crowded,
    cut_crowded,
    cut_same_channel,
    cut_noise,
    raised,
    held_high,
    lowered,            // arranged: above the counts that keep a pitch in tune
    bend_not_followed,
    unended,
    dropped_drum,       // arranged: under a drum struck at the same tick, for all of its fall
    arpeggio_missed,    // arranged: ended before its turn in the arpeggio came
    drum_shortened,     // arranged: its fall cut short to fit the sound
    drum_skipped,       // arranged: a repeated drum left out to fit the sound
};
inline constexpr int change_kinds = 15;

// An arrangement past 65,535 bytes: its size (its drums thinned as far as
// they go), whether it has drums and fits without them, and the step that
// fits, as arrange.h's arrangement says.
struct arranged_refusal {
    std::int64_t bytes = 0;
    bool drums = false, tones_fit = false;
    std::string remedy;
};

struct conversion {
    std::vector<std::uint8_t> object;  // as sndpack packs the same notes and rests
    std::array<int, sound::channel_count> notes{};  // each channel's notes heard (attenuation below 15)
    std::string mapping;             // "tone 1 <- MIDI 1; ..." as chosen
    std::vector<std::string> tempos; // "500000 us a quarter (120.00 a minute) at tick 0", in order
    std::array<int, change_kinds> changes{};
    std::array<std::string, change_kinds> first;  // where each kind first happened
    std::optional<arranged_refusal> refused;      // while converting, an arrangement that does not fit
};

// Converts a format 0 or 1 file.  Times go through the tempo map (every
// track's tempo events) to seconds and then to ticks of 1/60 s, rounded
// from the absolute time.  Tone notes go to the tone channels by the map
// given, by their own MIDI channels when at most three play one note at
// a time each, or through a pool of three voices that keeps the outer
// notes; noise notes to the noise channel as drum kinds.  With
// config.arrange, the notes are arranged instead (arrange.h), and a sound
// past 65,535 bytes prints "main(): the arranged sound is N bytes, past
// 65,535: ..." with what to change (with drums, "N bytes with its drums
// thinned", and where the sound fits without them, what -n 0 makes of it:
// "; -n 0 makes it M bytes" or "; -n 0 does not make it fit"), and throws
// run_error.  Gaps become notes of
// attenuation 15, and notes longer than 65534 ticks are split.
// The format is the caller's to check.  A note ending past what any
// object could hold prints "main(): sound too long: a note ends past tick
// N", and an object too long for its header the compiler's "main():
// sound too long: channel N would start past byte 65535"; both throw
// run_error.
// bytes is the whole file, layout what layout_read found in it; the
// tracks' events are read (and checked) here, and the bytes released once
// read, so that the object takes their memory.
conversion convert(std::vector<std::uint8_t> bytes, const midi::file_layout& layout, const import_config& config);

// The notice that ends a conversion for a kind of change: "3 notes
// dropped: more than three at once", "1 note kept its pitch: ...".
std::string change_text(change kind, int count);

}  // namespace sndimport
