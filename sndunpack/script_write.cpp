#include "sndunpack/script_write.h"

#include <cinttypes>
#include <cstdio>

namespace sndunpack {
namespace {

constexpr char header[] = "# type, freq/note, attenuation, duration\n"
                          "# types: a=agi freq count, f=frequency, n=note\n"
                          "# w=white noise, p=periodic noise\n\n";

template <typename... Args>
void append(std::string& out, const char* format, Args... args)
{
    char line[96];
    int length = std::snprintf(line, sizeof line, format, args...);
    out.append(line, static_cast<std::size_t>(length));
}

bool later_tone_has_notes(const sound_object& object, int k)
{
    for (int later = k + 1; later <= sound::tone_channel_count; later++)
        if (!object[later - 1].notes.empty())
            return true;
    return false;
}

void channel_write(std::string& out, const object_channel& channel, int k)
{
    bool noise = k == sound::noise_channel;
    append(out, "# tone %d @ 0x%08X\n", k, static_cast<unsigned>(channel.offset));
    out += noise ? "noise\n" : "tone\n";

    char last_type = 0;
    std::int64_t length = 0;  // ticks
    for (const object_note& note : channel.notes) {
        length += note.duration;
        char type = !noise ? 'a' : note.white ? 'w' : 'p';
        if (type != last_type) {
            out += type;
            out += ", ";
            last_type = type;
        }
        append(out, "%6d, %6d, %6d\n", note.value, note.attenuation, note.duration);
    }
    append(out, "# length = %" PRId64 " (%0.2f s)\n", length,
           static_cast<double>(length) / sound::ticks_per_second);
    out += "\n\n";
}

}  // namespace

std::string script_write(const sound_object& object)
{
    std::string out = header;
    for (int k = 1; k <= sound::channel_count; k++) {
        const object_channel& channel = object[k - 1];
        bool keeps_place = k <= sound::tone_channel_count && later_tone_has_notes(object, k);
        if (!channel.notes.empty() || keeps_place)
            channel_write(out, channel, k);
    }
    return out;
}

}  // namespace sndunpack
