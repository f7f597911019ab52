// Packing a song into a sound object.
#pragma once

#include "lib/list.h"
#include "sndpack/song.h"
#include "sound/object_write.h"

namespace sndpack {

// Numbers the song's channels (the first three tone channels 1..3 in script
// order, every noise channel 4; later tone channels -1) and packs the
// object as sound::object_writer lays it out: channels 1 to 4, each its
// notes.  song may be nullptr (no channels).  Throws only on running out
// of memory; sound::object_checked checks the image's reach.
sound::object_image object_write(list* song);

}  // namespace sndpack
