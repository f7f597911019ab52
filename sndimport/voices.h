// Placing the notes of a MIDI file in the sound's channels.
#pragma once

#include "sndimport/notes.h"

namespace sndimport {

// The tone channels get the notes of the MIDI channels the map names, or
// (without one) of channels 1 to 3 as 1 to 3, or of up to three others in
// channel order, where each plays one note at a time; a channel fed by
// its own MIDI channels plays one note at a time, the newest winning.
// Otherwise a pool of three voices takes every note, keeping the outer
// ones where a fourth comes.  The noise channel gets the notes of the
// noise channel as drums, one at a time.  With config.arrange, the notes
// of every MIDI channel the map names (without one, of every channel but
// the noise) are arranged together, and the drums with them, as
// arrange() says.  Gaps become rests, and notes longer than 65534 ticks
// are split.  Sets out.object (as the compiler packs it, refused as it
// refuses one too long), out.notes and out.mapping; or, arranged past
// 65,535 bytes or with config.size_only, out.refused alone (its size).
void voices_place(notes_by_channel by_channel, const import_config& config, conversion& out, change_log& log);

}  // namespace sndimport
