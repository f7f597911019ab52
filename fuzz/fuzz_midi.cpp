// MIDI file bytes to events and on to a sound.  A file the reader accepts,
// written back by the writer and read again, gives the same events (the
// writer ends every track with end of track); its conversion fails only
// for a sound too long for any object, and gives notes that fit the
// object's fields.
#include <cstdio>
#include <cstdlib>

#include "format/midi_format.h"
#include "fuzz/fuzz_common.h"
#include "lib/error.h"
#include "lib/midi_file.h"
#include "sndimport/convert.h"
#include "sndunpack/object_read.h"

namespace {

bool ends_track(const midi::event& e) { return e.status == midi::meta && e.type == midi::meta_end_of_track; }

bool same_events(midi::track a, midi::track b)
{
    if (a.empty() || !ends_track(a.back()))
        a.push_back({a.empty() ? 0 : a.back().tick, midi::meta, midi::meta_end_of_track, {}});
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); i++)
        if (a[i].tick != b[i].tick || a[i].status != b[i].status || a[i].type != b[i].type || a[i].data != b[i].data)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quiet_messages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    midi::file file;
    try {
        file = midi::file_read({data, size});
    } catch (const run_error&) {
        return 0;
    }
    // Deltas of the writer hold 28 bits: files whose events lie further apart are not written again.
    bool writable = true;
    for (const auto& track : file.tracks)
        for (std::size_t i = 0; i < track.size(); i++)
            writable = writable && track[i].tick - (i == 0 ? 0 : track[i - 1].tick) <= midi::max_vlq;
    if (writable) {
        midi::file again = midi::file_read(midi::file_write(file));
        FUZZ_ASSERT(again.format == file.format && again.division == file.division);
        FUZZ_ASSERT(again.tracks.size() == file.tracks.size());
        for (std::size_t t = 0; t < file.tracks.size(); t++)
            FUZZ_ASSERT(same_events(file.tracks[t], again.tracks[t]));
    }

    sndimport::import_config config{"in.mid", "out.aso", true, {}, false, 10, 0, false};
    sndimport::conversion result;
    try {
        result = sndimport::convert({data, data + size}, midi::layout_read({data, size}), config);
    } catch (const run_error&) {
        return 0;  // a sound too long for any object
    }
    sndunpack::sound_object object = sndunpack::object_read(result.object);
    for (int k = 0; k < 4; k++)
        for (const auto& note : object[static_cast<std::size_t>(k)].notes) {
            FUZZ_ASSERT(note.duration > 0 && note.duration <= 0xFFFE && note.attenuation <= 15);
            FUZZ_ASSERT(k == 3 ? note.value <= 3 : note.value <= 1023);
        }
    return 0;
}
