#include "sndimport/convert.h"

#include <cstdio>

#include "sndimport/notes_read.h"
#include "sndimport/voices.h"

namespace sndimport {

void change_log::record(change kind, std::int64_t tick, int channel, int key)
{
    int& count = out_.changes[static_cast<std::size_t>(kind)];
    if (count++ == 0) {
        char where[96];
        std::snprintf(where, sizeof where, "at tick %lld, MIDI channel %d, key %d", static_cast<long long>(tick),
                      channel + 1, key);
        out_.first[static_cast<std::size_t>(kind)] = where;
        if (verbose_)
            std::printf("%s(): %s (first %s)\n", "main", change_text(kind, 1).c_str(), where);
    }
}

std::string change_text(change kind, int count)
{
    static constexpr const char* what[change_kinds] = {
        "dropped: on a MIDI channel the map leaves out",
        "dropped: shorter than a tick",
        "dropped: more than three at once",
        "cut: more than three at once",
        "cut: a newer note in the same channel",
        "cut: a newer noise note",
        "raised by octaves: below the lowest tone",
        "held at count 1: above the highest tone",
        "kept their pitch: the bend changed while they sounded",
        "ended at the end of the file: no note off",
    };
    return std::to_string(count) + (count == 1 ? " note " : " notes ") + what[static_cast<int>(kind)];
}

conversion convert(std::vector<std::uint8_t> bytes, const midi::file_layout& layout, const import_config& config)
{
    conversion out;
    change_log log(out, config.verbose);
    notes_by_channel notes = notes_read(bytes, layout, config, out, log);
    std::vector<std::uint8_t>().swap(bytes);  // a page the object reuses is not faulted in again
    voices_place(std::move(notes), config, out, log);
    return out;
}

}  // namespace sndimport
