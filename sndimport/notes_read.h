// Reading the notes of a MIDI file.
#pragma once

#include <cstdint>
#include <span>

#include "lib/midi_file.h"
#include "sndimport/notes.h"

namespace sndimport {

// Every note of the file in bytes (laid out as layout says), in ticks of
// 1/60 s, by MIDI channel in the order of their note ons.  The events of
// all tracks are taken in the order of time through the tempo map (every
// track's tempo events, each noted in out.tempos) or SMPTE time; a note
// off ends the oldest sounding note of its key.  A tone note holds its
// key, the transposition and the bend at its note on (range from RPN 0),
// and the attenuation of its velocity, volume and expression; a note that
// starts and ends on the same tick is dropped, a drum lasts a tick at
// least.  A fault of the file or a note past what any object could hold
// prints its message and throws run_error.
notes_by_channel notes_read(std::span<const std::uint8_t> bytes, const midi::file_layout& layout,
                            const import_config& config, conversion& out, change_log& log);

}  // namespace sndimport
