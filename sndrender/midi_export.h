// A decoded sound object as a Standard MIDI File.
#pragma once

#include <string>

#include "lib/midi_file.h"
#include "sound/object_read.h"

namespace sndrender {

// The MIDI key nearest a tone's pitch and the 14-bit bend (range 2
// semitones) that brings the key to it exactly: count 0 sounds as 1024;
// a pitch above key 127 takes key 127, its bend held at 16383.
struct tone_key {
    int key;       // 0..127
    int bend;      // 0..16383, 8192 for none
    bool held;     // the bend would pass 16383
};
tone_key tone_key_of(unsigned count);

// round(127 x 10^(-attenuation / 10)): 127 at 0, 5 at 14.
int velocity_of(unsigned attenuation);

// Format 1 at 480 ticks a quarter and 120 beats a minute, a sound tick
// being 16 MIDI ticks.  Track 0: tempo, 4/4 and track_name; then a track
// for each channel in channels (bit k-1 for channel k) that has an
// audible note (attenuation below 15, duration above 0): "tone k" on MIDI
// channel k with program 80, volume 127 and a bend range of 2 set by
// RPN 0, each note a bend and a note; "noise" on channel 10, each note a
// drum key.  Every track ends at the sound's last tick, that of its
// longest channel, rests included (whichever channels are chosen).  held
// counts the notes whose bend was held.
midi::file midi_export(const sound::sound_object& object, unsigned channels, const std::string& track_name,
                       int& held);

}  // namespace sndrender
