#include "sndpack/script_read.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <strings.h>

#include "format/sound_format.h"
#include "lib/common.h"
#include "lib/error.h"

namespace sndpack {
namespace {

constexpr char no_type = 0;

bool is_note_type(char c) { return c == 'a' || c == 'f' || c == 'w' || c == 'p'; }

bool suits(char type, char channel_kind)
{
    bool tone_type = type == 'a' || type == 'f';
    return tone_type == (channel_kind == channel_tone);
}

// A field's number, rounded half up and truncated toward zero.  For type f
// the field is a frequency in hertz and the result its frequency count.
int field_number(const char* field, bool hertz, int line)
{
    if (field == nullptr)
        fail("%s(): missing field @ %d\n", "script_read", line);
    double number = decimal_read(field);
    if (hertz)
        number = sound::frequency_constant / number;
    double rounded = std::trunc(number + 0.5);
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max())
        fail("%s(): invalid number @ %d\n", "script_read", line);
    return static_cast<int>(rounded);
}

struct reader {
    song_ptr song;
    channel_record* channel = nullptr;
    char type = no_type;
    int line = 0;

    void read_line(char* text);
    void start_channel(char kind);
    void read_note(char* text, int commas);
};

void reader::start_channel(char kind)
{
    if (!song)
        song.reset(list_new(sizeof(channel_record)));
    channel = static_cast<channel_record*>(list_add(song.get()));
    *channel = {kind, -1, nullptr};
    type = no_type;
}

void reader::read_line(char* text)
{
    line++;
    if (text[0] == '#')
        return;
    if (strncasecmp(text, "tone", 4) == 0 || strncasecmp(text, "noise", 5) == 0) {
        start_channel(strncasecmp(text, "tone", 4) == 0 ? channel_tone : channel_noise);
        return;
    }
    if (channel == nullptr)
        return;

    int commas = 0;
    for (const char* c = text; *c != '\0'; c++)
        commas += *c == ',';
    if (commas != 2 && commas != 3) {
        std::printf("%s(): ignoring line @ %d\n", "script_read", line);
        return;
    }
    read_note(text, commas);
}

void reader::read_note(char* text, int commas)
{
    char* save = nullptr;
    char* field = token_next(text, ",", &save);
    if (commas == 3) {
        field += std::strspn(field, " ");
        type = *field;
        if (type != no_type && !is_note_type(type))
            fail("%s(): invalid note type '%c' @ %d\n", "script_read", type, line);
        field = token_next(nullptr, ",", &save);
    }
    if (type == no_type) {
        std::printf("warning.. using default type '%c' @ %d", 'a', line);
        type = 'a';
    }
    if (!suits(type, channel->kind))
        fail("%s(): invalid type used for that channel type @ %d\n", "script_read", line);

    note_record note;
    note.type = type == 'w' || type == 'p' ? type : 'a';
    note.value = field_number(field, type == 'f', line);
    note.attenuation = static_cast<std::uint8_t>(field_number(token_next(nullptr, ",", &save), false, line));
    note.duration = field_number(token_next(nullptr, ",", &save), false, line);
    if ((note.duration & 0xFFFF) == sound::end_mark)
        fail("%s(): duration %d cannot be stored @ %d\n", "script_read", note.duration, line);

    if (channel->notes == nullptr)
        channel->notes = list_new(sizeof(note_record));
    *static_cast<note_record*>(list_add(channel->notes)) = note;
}

}  // namespace

song_ptr script_read(std::FILE* scr)
{
    assert(scr != NULL);
    reader state;
    char* text = nullptr;
    std::size_t capacity = 0;
    try {
        while (::getline(&text, &capacity, scr) >= 0)
            state.read_line(text);
    } catch (...) {
        std::free(text);
        throw;
    }
    std::free(text);
    // The end of the lines may be a failed read (a folder, an I/O error),
    // not the end of the script.
    if (std::ferror(scr))
        fail("%s(): unable to read input\n", "script_read");
    return std::move(state.song);
}

}  // namespace sndpack
