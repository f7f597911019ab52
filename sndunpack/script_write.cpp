/*
 * Formats a decoded sound object as script text in one growing string. script_write decides which
 * channels get a block, channel_write lays out each block, and its note lines go through
 * append_note_fields, which fills a fixed template instead of calling snprintf for each note.
 * Values are not checked here: they must already be in the ranges the reader gives.
 */
#include "sndunpack/script_write.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace sndunpack {
namespace {

constexpr char header[] = "# type, freq/note, attenuation, duration\n"
                          "# types: a=agi freq count, f=frequency, n=note\n"
                          "# w=white noise, p=periodic noise\n\n";

// The text must stay under 96 bytes: snprintf returns the uncut length, and that many bytes are
// taken from line.
template <typename... Args>
void append(std::string& out, const char* format, Args... args)
{
    char line[96];
    int length = std::snprintf(line, sizeof line, format, args...);
    out.append(line, static_cast<std::size_t>(length));
}

// "%6d, %6d, %6d\n" of three values of at most 5 digits each (16 bits).
void append_note_fields(std::string& out, unsigned value, unsigned attenuation, unsigned duration)
{
    char line[] = "      ,       ,       \n";
    static_assert(sizeof line - 1 == 3 * 6 + 2 * 2 + 1);
    // Digits go in from the right, and do-while gives 0 its one digit: put(6, 254) sets line[5] to
    // 4, line[4] to 5 and line[3] to 2.
    auto put = [&line](int end, unsigned number) {  // right-aligned, ending before line[end]
        do {
            line[--end] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number != 0);
    };
    put(6, value);
    put(14, attenuation);
    put(22, duration);
    out.append(line, sizeof line - 1);
}

bool later_tone_has_notes(const sound::sound_object& object, int k)
{
    for (int later = k + 1; later <= sound::tone_channel_count; later++)
        if (!object[later - 1].notes.empty())
            return true;
    return false;
}

void channel_write(std::string& out, const sound::object_channel& channel, int k)
{
    bool noise = k == sound::noise_channel;
    append(out, "# tone %d @ 0x%08X\n", k, static_cast<unsigned>(channel.offset));
    out += noise ? "noise\n" : "tone\n";

    // 0 matches no type, so each channel's first note line names its type; noise notes w, w, p
    // then write "w, ", nothing and "p, ".
    char last_type = 0;
    for (const sound::note& note : channel.notes) {
        char type = !noise ? 'a' : note.white ? 'w' : 'p';
        if (type != last_type) {
            out += type;
            out += ", ";
            last_type = type;
        }
        append_note_fields(out, note.value, note.attenuation, note.duration);
    }
    std::int64_t length = sound::channel_ticks(channel);  // summed in 64 bits: no channel overflows it
    append(out, "# length = %" PRId64 " (%0.2f s)\n", length,
           static_cast<double>(length) / sound::ticks_per_second);
    out += "\n\n";
}

}  // namespace

std::string script_write(const sound::sound_object& object)
{
    constexpr std::size_t note_line = 26;  // bytes, a type in front included
    std::size_t notes = 0;
    for (const sound::object_channel& channel : object)
        notes += channel.notes.size();
    std::string out;
    out.reserve(sizeof header + notes * note_line + sound::channel_count * 80);
    out = header;
    for (int k = 1; k <= sound::channel_count; k++) {
        const sound::object_channel& channel = object[k - 1];
        // Tone blocks are told apart only by their order: with notes in channel 3 alone, 1 and 2
        // are written empty so that it stays third.
        bool keeps_place = k <= sound::tone_channel_count && later_tone_has_notes(object, k);
        if (!channel.notes.empty() || keeps_place)
            channel_write(out, channel, k);
    }
    return out;
}

}  // namespace sndunpack
