#include "sndpack/script_read.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "format/sound_format.h"
#include "lib/common.h"
#include "lib/error.h"

namespace sndpack {
namespace {

constexpr char no_type = 0;

// True when text begins with word (lower-case letters) in any case:
// setting bit 5 lowers an ASCII capital and leaves a lower-case letter.
bool begins_with(const char* text, const char* word)
{
    for (; *word != '\0'; text++, word++)
        if ((*text | 0x20) != *word)
            return false;
    return true;
}

bool is_note_type(char c) { return c == 'a' || c == 'f' || c == 'w' || c == 'p'; }

bool suits(char type, char channel_kind)
{
    bool tone_type = type == 'a' || type == 'f';
    return tone_type == (channel_kind == channel_tone);
}

// A field's number, rounded half up and truncated toward zero.  For type f
// the field is a frequency in hertz and the result its frequency count.
int field_number(const char* field, bool hertz, int line, double* written = nullptr)
{
    if (field == nullptr)
        fail("%s(): missing field @ %d\n", "script_read", line);
    double number = decimal_read(field);
    if (written != nullptr)
        *written = number;
    if (hertz)
        number = sound::frequency_constant / number;
    // trunc(number + 0.5) lies in the 32-bit range exactly when number + 0.5
    // does within one on either side; NaN fails both comparisons.
    double shifted = number + 0.5;
    if (!(shifted > -2147483649.0 && shifted < 2147483648.0))
        fail("%s(): invalid number @ %d\n", "script_read", line);
    return static_cast<int>(shifted);  // truncates toward zero
}

struct reader {
    explicit reader(script_watch* w) : watch(w) {}

    script_watch* watch;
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
    bool tone = begins_with(text, "tone");
    if (tone || begins_with(text, "noise")) {
        start_channel(tone ? channel_tone : channel_noise);
        return;
    }
    std::size_t length = std::strlen(text);
    int commas = 0;
    for (std::size_t i = 0; i < length; i++)
        commas += text[i] == ',';
    if (channel == nullptr || (commas != 2 && commas != 3)) {
        if (watch != nullptr)
            watch->line_skipped(line, {text, length});
        else if (channel != nullptr)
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
        if (watch != nullptr)
            watch->type_defaulted(line);
        else
            std::printf("warning.. using default type '%c' @ %d", 'a', line);
        type = 'a';
    }
    if (!suits(type, channel->kind))
        fail("%s(): invalid type used for that channel type @ %d\n", "script_read", line);

    char* const fields[] = {field, token_next(nullptr, ",", &save), token_next(nullptr, ",", &save)};
    double written = 0;
    int value = field_number(fields[0], type == 'f', line, &written);
    double written_attenuation = 0;
    int attenuation = field_number(fields[1], false, line, &written_attenuation);
    int duration = field_number(fields[2], false, line);
    if ((duration & 0xFFFF) == sound::end_mark)
        fail("%s(): duration %d cannot be stored @ %d\n", "script_read", duration, line);
    if (watch != nullptr)
        watch->note_read({line, type, written, value, attenuation, written_attenuation, duration,
                          {fields[0], fields[1], fields[2]}});  // each ended in place by token_next

    if (channel->notes == nullptr)
        channel->notes = list_new(sizeof(sound::note));
    // the object keeps each field's low bits: 16 of the duration, 10 of a count, 4 of an attenuation
    *static_cast<sound::note*>(list_add(channel->notes)) = {static_cast<std::uint16_t>(duration),
                                                            static_cast<std::uint16_t>(value),
                                                            static_cast<std::uint8_t>(attenuation), type == 'w'};
}

}  // namespace

song_ptr script_read(std::FILE* scr, script_watch* watch)
{
    assert(scr != NULL);
    std::string text;
    struct stat st {};
    if (::fstat(::fileno(scr), &st) == 0 && S_ISREG(st.st_mode))
        text.reserve(static_cast<std::size_t>(st.st_size) + 1);
    char block[1 << 16];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, scr)) > 0;)
        text.append(block, got);
    // The end of the bytes may be a failed read (a folder, an I/O error),
    // not the end of the script.
    if (std::ferror(scr))
        fail("%s(): unable to read input\n", "script_read");
    return script_parse(std::move(text), watch);
}

song_ptr script_parse(std::string text, script_watch* watch)
{

    // Each line keeps its line end, as a line read by fgets would: it is
    // ended in place by a 0 over the next line's first byte, put back after.
    reader state(watch);
    char* const end = text.data() + text.size();  // text.c_str() ends in a 0
    for (char* line = text.data(); line < end;) {
        auto* feed = static_cast<char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
        char* next = feed != nullptr ? feed + 1 : end;
        char kept = *next;
        *next = '\0';
        state.read_line(line);
        *next = kept;
        line = next;
    }
    return std::move(state.song);
}

}  // namespace sndpack
