// The studio's answers to a MIDI or VGM file sent to be imported.
#pragma once

#include <httplib.h>

namespace sndstudio {

// POST import?map=&noise=&transpose=&arrange=&step= (sndimport's -m -n -t
// -A -s, refused as it refuses them, and an option given twice): {"sound",
// "notices", "tempo", "meter"}, the sound as sound_json gives it, and a MIDI
// file's first tempo (quarters a minute) and beats a bar, null of a VGM file.
void import_post(const httplib::Request& req, httplib::Response& res);

// POST import/channels: {"kind": "midi", "channels": [{"channel": 1,
// "notes": 120, "drums": false}, ...]} of every MIDI channel that has
// notes, drums the one the noise takes by default; {"kind": "vgm",
// "channels": []} of a VGM file.
void census_post(const httplib::Request& req, httplib::Response& res);

}  // namespace sndstudio
