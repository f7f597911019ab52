/*
 * Turns a MIDI file into a sound in two steps, reading its notes and then placing them on the
 * channels, and words what was changed on the way. Both steps report through one change_log, which
 * counts straight into the conversion being returned. A conversion without a refusal is returned
 * as it is. A refused arrangement is worked into one message of possible remedies, for which the
 * placing may run a second time on a copy of the notes, and ends in an error.
 */
#include "sndimport/convert.h"

#include <cstdio>

#include "lib/error.h"
#include "lib/text.h"
#include "sndimport/notes_read.h"
#include "sndimport/voices.h"

namespace sndimport {

namespace {

// The kinds that lose a note or some of it, each named when arranging.
constexpr bool loses_a_note(change kind)
{
    // Listed are the kinds that leave a note its full length, so a kind added to the enum counts
    // as a loss unless it is named here.
    return kind != change::raised && kind != change::held_high && kind != change::lowered &&
           kind != change::bend_not_followed;
}

// A key's name, C4 for key 60.
std::string key_name(int key)
{
    // key must not be negative; keys 0 to 11 come out as octave -1.
    static constexpr const char* names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names[key % 12] + std::to_string(key / 12 - 1);
}

// What a kind of change did, said of one note or of several.
const char* what_of(change kind, bool one)
{
    // Rows are found by the enum's value, so they must keep the order of change. A null second
    // text means the first serves for several notes too.
    static constexpr const char* what[change_kinds][2] = {
        {"dropped: on a MIDI channel the map leaves out", nullptr},
        {"dropped: shorter than a tick", nullptr},
        {"dropped: more than three at once", nullptr},
        {"cut: more than three at once", nullptr},
        {"cut: a newer note in the same channel", nullptr},
        {"cut: a newer noise note", nullptr},
        {"raised by octaves: below the lowest tone", nullptr},
        {"held at count 1: above the highest tone", nullptr},
        {"lowered by octaves: more than 30 cents out of tune that high", nullptr},
        {"kept its pitch: the bend changed while it sounded", "kept their pitch: the bend changed while they sounded"},
        {"ended at the end of the file: no note off", nullptr},
        {"dropped: another drum struck at the same tick", nullptr},
        {"dropped: ended before its turn in the arpeggio", "dropped: ended before their turn in the arpeggio"},
        {"shortened: a drum thinned to fit 65,535 bytes", "shortened: drums thinned to fit 65,535 bytes"},
        {"dropped: every other hit of a drum repeated, to fit 65,535 bytes", nullptr},
    };
    const auto& text = what[static_cast<int>(kind)];
    return one || text[1] == nullptr ? text[0] : text[1];
}

}  // namespace

void change_log::record(change kind, std::int64_t tick, int channel, int key)
{
    int& count = out_.changes[static_cast<std::size_t>(kind)];
    bool first = count++ == 0;
    char where[96];
    if (first) {
        std::snprintf(where, sizeof where, "at tick %lld, MIDI channel %d, key %d", static_cast<long long>(tick),
                      channel + 1, key);
        out_.first[static_cast<std::size_t>(kind)] = where;
    }
    // Kinds that keep the note fall through to the notice below, given once per kind.
    if (each_ && loses_a_note(kind)) {
        // On the noise channel a key picks a drum, so no pitch is named.
        std::string pitch = channel == noise_ ? "" : " (" + key_name(key) + ")";
        std::printf("%s(): MIDI channel %d, tick %lld (%.2f s), key %d%s: %s\n", "main", channel + 1,
                    static_cast<long long>(tick), static_cast<double>(tick) / sound::ticks_per_second, key,
                    pitch.c_str(), what_of(kind, true));
    } else if (first && verbose_) {
        // where is filled only for the first of a kind, so it may be read only under first.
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
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<std::uint8_t>().swap(bytes);  // a page the object reuses is not faulted in again
    // With noise_channel 0 this wraps to a huge index, so the test below must come before its use.
    auto noise = static_cast<std::size_t>(config.noise_channel - 1);
    notes_by_channel kept;  // arranged with drums: the notes as read, to say what -n 0 makes of them
    if (config.arrange && config.noise_channel > 0 && !notes[noise].empty())
        kept = notes;
    voices_place(std::move(notes), config, out, log);
    if (!out.refused)
        return out;

    const arranged_refusal& refused = *out.refused;
    std::vector<std::string> what;
    // Only a step that fits starts the remedy with "-s"; "even -s 8 leaves ..." does not count as
    // fitting.
    bool fitting = refused.remedy.rfind("-s", 0) == 0;
    if (!refused.remedy.empty())
        what.push_back(refused.remedy);
    if (refused.drums && refused.tones_fit) {  // the drums' channel as tones: said where it might fit
        import_config without = config;  // the same piece with -n 0, said to nobody
        without.noise_channel = 0;
        without.verbose = false;
        without.size_only = true;
        // Notes stretched to a tick for the drums would be dropped as tones, and would swell the
        // size.
        std::erase_if(kept[noise], [](const placed_note& n) { return n.lengthened; });  // a tone of no length goes
        conversion other;
        change_log quiet(other, without);
        voices_place(std::move(kept), without, other, quiet);
        // With size_only the size arrives in refused even when it fits. Past the limit it may be
        // just one byte over, so the number is told only when it fits.
        std::int64_t size = other.refused->bytes;
        bool fits = size <= sound::max_offset;
        what.push_back(fits ? "-n 0 makes it " + count_text(size) + " bytes" : "-n 0 does not make it fit");
        fitting |= fits;
    }
    // Also keeps the message from ending empty when there is no remedy.
    if (!fitting)
        what.push_back("split the piece, or leave MIDI channels out with -m");
    std::string said;
    for (const std::string& w : what)
        said += (said.empty() ? "" : "; ") + w;
    fail("%s(): the arranged sound is %s bytes%s, past %s: %s\n", "main", count_text(refused.bytes).c_str(),
         refused.drums ? " with its drums thinned" : "", count_text(sound::max_offset).c_str(), said.c_str());
}

}  // namespace sndimport
