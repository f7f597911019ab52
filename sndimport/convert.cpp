/*
 * Turns a MIDI file's events into a sound object in two stages: notes_read gathers the notes by
 * MIDI channel, then voices_place puts them on the chip's channels. Both stages report what they
 * alter to one change_log, which counts into the same conversion that is returned. The texts for
 * those changes are kept here too, shared by the lines printed during the work and the notices
 * made afterwards.
 */
#include "sndimport/convert.h"

#include <cstdio>

#include "sndimport/notes_read.h"
#include "sndimport/voices.h"

namespace sndimport {

namespace {

// The kinds that lose a note or some of it, each named when arranging.
constexpr bool loses_a_note(change kind)
{
    // A kind added to the enum counts as a loss unless it is excluded here.
    return kind != change::raised && kind != change::held_high && kind != change::bend_not_followed;
}

// A key's name, C4 for key 60.
std::string key_name(int key)
{
    static constexpr const char* names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Key 61: 61 % 12 is 1, C#, and 61 / 12 - 1 is 4, so C#4; key 0 gives C-1.
    return names[key % 12] + std::to_string(key / 12 - 1);
}

// What a kind of change did, said of one note or of several.
const char* what_of(change kind, bool one)
{
    // Indexed by the enum's value, so the rows must stay in the order of change. The second text
    // is for several notes, null where the first serves both.
    static constexpr const char* what[change_kinds][2] = {
        {"dropped: on a MIDI channel the map leaves out", nullptr},
        {"dropped: shorter than a tick", nullptr},
        {"dropped: more than three at once", nullptr},
        {"cut: more than three at once", nullptr},
        {"cut: a newer note in the same channel", nullptr},
        {"cut: a newer noise note", nullptr},
        {"raised by octaves: below the lowest tone", nullptr},
        {"held at count 1: above the highest tone", nullptr},
        {"kept its pitch: the bend changed while it sounded", "kept their pitch: the bend changed while they sounded"},
        {"ended at the end of the file: no note off", nullptr},
        {"dropped: another drum struck at the same tick", nullptr},
        {"dropped: ended before its turn in the arpeggio", "dropped: ended before their turn in the arpeggio"},
    };
    const auto& text = what[static_cast<int>(kind)];
    return one || text[1] == nullptr ? text[0] : text[1];
}

}  // namespace

void change_log::record(change kind, std::int64_t tick, int channel, int key)
{
    int& count = out_.changes[static_cast<std::size_t>(kind)];
    // The count before the increment: true once for each kind.
    bool first = count++ == 0;
    char where[96];
    if (first) {
        std::snprintf(where, sizeof where, "at tick %lld, MIDI channel %d, key %d", static_cast<long long>(tick),
                      channel + 1, key);
        out_.first[static_cast<std::size_t>(kind)] = where;
    }
    // Kinds that lose nothing fall through to the else branch, so verbose still tells the first of
    // them.
    if (each_ && loses_a_note(kind)) {
        std::string pitch = channel == noise_ ? "" : " (" + key_name(key) + ")";
        std::printf("%s(): MIDI channel %d, tick %lld (%.2f s), key %d%s: %s\n", "main", channel + 1,
                    static_cast<long long>(tick), static_cast<double>(tick) / sound::ticks_per_second, key,
                    pitch.c_str(), what_of(kind, true));
    } else if (first && verbose_) {
        std::printf("%s(): %s (first %s)\n", "main", change_text(kind, 1).c_str(), where);
    }
}

std::string change_text(change kind, int count)
{
    return std::to_string(count) + (count == 1 ? " note " : " notes ") + what_of(kind, count == 1);
}

conversion convert(std::vector<std::uint8_t> bytes, const midi::file_layout& layout, const import_config& config)
{
    conversion out;
    change_log log(out, config);
    notes_by_channel notes = notes_read(bytes, layout, config, out, log);
    // Swapping with an empty temporary gives up the capacity, which clear() would keep.
    std::vector<std::uint8_t>().swap(bytes);  // a page the object reuses is not faulted in again
    voices_place(std::move(notes), config, out, log);
    return out;
}

}  // namespace sndimport
