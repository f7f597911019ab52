/*
 * Counts the notes on each MIDI channel by running only the reading stage of the import, with
 * default options, and keeping nothing but the list sizes.
 */
#include "sndimport/census.h"

#include <utility>

#include "sndimport/import.h"
#include "sndimport/notes_read.h"

namespace sndimport {

channel_census census_of(std::vector<std::uint8_t> bytes)
{
    import_config config = config_of("census", "census.aso", {});
    channel_census census;
    if (!is_midi(bytes)) {
        // Run for the errors it throws; the result is discarded.
        import_bytes(std::move(bytes), config);
        return census;
    }
    midi::file_layout layout = midi_layout_read(bytes);
    // Only gives the log a place to count; dropped on return.
    conversion read;
    change_log log(read, config);
    notes_by_channel notes = notes_read(bytes, layout, config, read, log);
    census.midi = true;
    for (std::size_t c = 0; c < notes.size(); c++)
        census.notes[c] = static_cast<int>(notes[c].size());
    return census;
}

}  // namespace sndimport
