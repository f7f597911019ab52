// The importer's inputs, told apart as the tool tells them.  MIDI file
// bytes to events and on to a sound: a file the reader accepts, written
// back by the writer and read again, gives the same events (the writer
// ends every track with end of track); its conversion fails only for a
// sound too long for any object.  A VGM file (or gzip data expanding to
// one) is read without a step outside its bytes, and so is a MIDI file by
// the census of its channels.  Every sound made has
// notes that fit the object's fields.
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "format/midi_format.h"
#include "fuzz/fuzz_common.h"
#include "lib/error.h"
#include "lib/file_kind.h"
#include "lib/gzip.h"
#include "lib/midi_file.h"
#include "sndimport/census.h"
#include "sndimport/convert.h"
#include "sndimport/vgm_import.h"
#include "sound/object_read.h"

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

void expect_fitting_notes(const std::vector<std::uint8_t>& object_bytes)
{
    sound::sound_object object = sound::object_read(object_bytes);
    for (int k = 0; k < 4; k++)
        for (const auto& note : object[static_cast<std::size_t>(k)].notes) {
            FUZZ_ASSERT(note.duration > 0 && note.duration <= 0xFFFE && note.attenuation <= 15);
            FUZZ_ASSERT(k == 3 ? note.value <= 3 : note.value <= 1023);
        }
}

const sndimport::import_config config{"in", "out.aso", true, {}, false, 10, false, 0, false};

void vgm_check(std::span<const std::uint8_t> bytes)
{
    sndimport::vgm_conversion result;
    try {
        result = sndimport::vgm_convert(bytes, config);
    } catch (const run_error&) {
        return;
    }
    expect_fitting_notes(result.object);
}

bool starts_with(const std::uint8_t* data, std::size_t size, const char* mark)
{
    return size >= 4 && std::equal(mark, mark + 4, data);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quiet_messages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // What the tools that take only sounds say of it, told by its first bytes.
    file_kind kind = file_kind_of({data, size});
    FUZZ_ASSERT(kind != file_kind::midi || starts_with(data, size, "MThd"));
    FUZZ_ASSERT(kind != file_kind::vgm || starts_with(data, size, "Vgm "));
    FUZZ_ASSERT(importable(kind) == !import_hint("in.mid", {data, size}).empty());

    if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
        std::string fault;
        std::vector<std::uint8_t> expanded = gzip_expand({data, size}, 1 << 20, fault);  // small: runs stay fast
        if (fault.empty() && starts_with(expanded.data(), expanded.size(), "Vgm "))
            vgm_check(expanded);
        return 0;
    }
    if (starts_with(data, size, "Vgm ")) {
        vgm_check({data, size});
        return 0;
    }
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

    // The studio's import dialog counts the same notes before any choice.
    try {
        sndimport::channel_census census = sndimport::census_of({data, data + size});
        FUZZ_ASSERT(census.midi);
        for (int notes : census.notes)
            FUZZ_ASSERT(notes >= 0);
    } catch (const run_error&) {
    }

    // Cut down to three voices, then arranged for them at a step the data chooses.
    sndimport::import_config arranged = config;
    arranged.arrange = true;
    arranged.step = sndimport::min_step + data[size - 1] % (sndimport::max_step - sndimport::min_step + 1);
    for (const sndimport::import_config* c : {&config, static_cast<const sndimport::import_config*>(&arranged)}) {
        sndimport::conversion result;
        try {
            result = sndimport::convert({data, data + size}, midi::layout_read({data, size}), *c);
        } catch (const run_error&) {
            continue;  // a sound too long for any object
        }
        expect_fitting_notes(result.object);
    }
    return 0;
}
