// The notes of a MIDI file as the importer handles them, between the
// reading and the placing in the sound's channels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sndimport/convert.h"

namespace sndimport {

inline constexpr int midi_channels = 16;

// A note as the file plays it, in ticks of 1/60 s: not yet the sound's
// note (sound::note), which channel_build makes of it once it is placed,
// its pitch a count and its length split into records.  Until then it has
// what the placing needs: a start and an end past a record's reach, a
// pitch in keys, and the file's order and channel.
// 24 bytes: a long piece holds many, and every page of them costs a fault.
struct placed_note {
    std::int32_t start, end;     // ticks, below the longest sound an object holds
    double pitch;                // keys: the bend at its note on and the transposition included (noise: as a tone)
    std::uint32_t order;         // of its note on in the file
    std::uint8_t attenuation;    // 0..14, from velocity, volume and expression
    std::uint8_t key;            // the MIDI key (noise: the drum)
    std::uint8_t channel;        // MIDI channel 0..15
    bool lengthened;             // noise: a note of no length, made a tick long
};
static_assert(sizeof(placed_note) == 24);

// Every note of a file by MIDI channel, in the order of their note ons.
using notes_by_channel = std::array<std::vector<placed_note>, midi_channels>;

// Counts each kind of change in the conversion and describes where the
// first of each happened; with verbose, says so at once.  Verbose and
// arranging, it names every note dropped or cut short as it comes:
// "main(): MIDI channel 2, tick 75 (1.25 s), key 64 (E4): dropped:
// shorter than a tick".
class change_log {
public:
    change_log(conversion& out, const import_config& config)
        : out_(out), verbose_(config.verbose), each_(config.verbose && config.arrange),
          noise_(config.noise_channel - 1)
    {
    }

    void record(change kind, const placed_note& n) { record(kind, n.start, n.channel, n.key); }
    void record(change kind, std::int64_t tick, int channel, int key);

private:
    conversion& out_;
    bool verbose_;
    bool each_;  // every note lost or shortened named
    int noise_;  // the MIDI channel of the drums, -1 for none
};

}  // namespace sndimport
