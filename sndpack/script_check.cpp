/*
 * Watches a script being read and reports values that will play otherwise than written and lines
 * that are skipped or misread. The reader's callbacks sort their findings into two kinds, values
 * and slips, each with its own counter. Both kinds go through say(), which formats the notice, and
 * emit(), which sends it to standard output or the caller's string. finish() reads the same
 * counters, so it belongs after the last callback. Nothing here changes the song or the object.
 */
#include "sndpack/script_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format/sound_format.h"
#include "lib/text.h"
#include "sndpack/compile.h"
#include "sound/pitch.h"

namespace sndpack {
namespace {

constexpr int notices_at_most = 10;       // of each kind
constexpr std::size_t quoted_at_most = 40;  // bytes of a line shown in a notice

// The chip's count as the object stores it (10 bits) and its pitch: a
// count of 0 sounds as 1024.
unsigned stored_count(int value) { return static_cast<unsigned>(value) & sound::count_mask; }

// A field read as value (rounded) from written lies outside 0..highest:
// past it once rounded, or written below 0 at all.
bool outside(int value, double written, int highest) { return value < 0 || value > highest || written < 0; }

// The range from tab to carriage return also holds line feed, vertical tab and form feed, so line
// ends are trimmed too.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The result points into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The text in quotes as a notice shows it: short, and safe on a terminal.
std::string quoted(std::string_view text)
{
    std::string shown(text);
    if (shown.size() > quoted_at_most) {
        std::size_t cut = quoted_at_most;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. When the first byte to be dropped
        // is one, the cut moves back to the character's lead byte and the whole character goes:
        // one that fills bytes 39 to 41 is cut at 39.
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
            cut--;  // not inside a UTF-8 sequence
        shown = shown.substr(0, cut) + "...";
    }
    return "\"" + terminal_safe(shown) + "\"";
}

// Whether text begins with word (lower case) in any case.
bool begins_with(std::string_view text, const char* word)
{
    std::size_t n = std::strlen(word);
    if (text.size() < n)
        return false;
    // Setting bit 0x20 turns an ASCII capital into its small letter, as 'T' (0x54) into 't'
    // (0x74).
    for (std::size_t i = 0; i < n; i++)
        if ((text[i] | 0x20) != word[i])
            return false;
    return true;
}

}  // namespace

void script_check::say(int& said, const char* format, std::va_list args)
{
    // Counted even when not shown, as finish() needs the full number: of 13 notices 10 are shown
    // and 3 are left for it to report.
    if (said++ >= notices_at_most)
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    emit(std::string("main(): ") + text + "\n");
}

void script_check::emit(const std::string& line)
{
    if (out_ != nullptr)
        *out_ += line;
    else
        std::fputs(line.c_str(), stdout);
}

// Counts apart from slip_say(), so that many notices of one kind do not use up the other's ten.
void script_check::value_say(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    say(values_said_, format, args);
    va_end(args);
}

void script_check::slip_say(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    say(slips_said_, format, args);
    va_end(args);
}

void script_check::field_check(int line, const char* name, std::string_view text)
{
    // Copied into a string because strtod needs a terminator, which a string_view does not
    // promise.
    std::string field(trimmed(text));
    if (field.empty()) {
        slip_say("line %d: %s is empty: it reads as 0", line, name);
        return;
    }
    // The compiler reads a number as strtod does, up to the first character
    // that cannot continue it.
    char* end = nullptr;
    double number = std::strtod(field.c_str(), &end);
    // With end still at the start, nothing was converted; with end short of the terminator, as at
    // the x of 30x, other text follows the number.
    if (end == field.c_str())
        slip_say("line %d: %s %s is no number: it reads as 0", line, name, quoted(field).c_str());
    else if (*end != '\0')
        slip_say("line %d: %s %s is not a number: it reads as %g", line, name, quoted(field).c_str(), number);
}

void script_check::note_read(const note_values& note)
{
    const char* value_name = note.type == 'f' ? "frequency" : note.type == 'a' ? "count" : "noise setting";
    field_check(note.line, value_name, note.fields[0]);
    field_check(note.line, "attenuation", note.fields[1]);
    field_check(note.line, "duration", note.fields[2]);

    const double lowest = sound::frequency_constant / sound::count_mask;  // Hz, at count 1023
    unsigned count = stored_count(note.value);
    if (note.type == 'f') {
        // a count of 1024 is stored as 0, which the chip plays as 1024: it fits
        bool fits = note.value >= 1 && note.value <= static_cast<int>(sound::count_mask) + 1;
        // A value above 0 that does not fit is over 1024: 100 Hz gives 1119, whose low ten bits
        // are 95. A positive frequency whose count comes out below 1 is too high instead.
        if (!fits && note.written > 0 && note.value > 0)
            value_say("line %d: %g Hz is below the lowest tone (%.1f Hz): it plays as count %u, %.1f Hz", note.line,
                      note.written, lowest, count, sound::hertz_of(count));
        else if (!fits && note.written > 0)
            value_say("line %d: %g Hz is above the highest tone (%.0f Hz): it plays as count %u, %.1f Hz", note.line,
                      note.written, sound::frequency_constant, count, sound::hertz_of(count));
        else if (!fits)
            value_say("line %d: %g Hz is no tone: it plays as count %u, %.1f Hz", note.line, note.written, count,
                      sound::hertz_of(count));
    } else if (note.type == 'a' && outside(note.value, note.written, sound::count_mask)) {
        value_say("line %d: count %g is outside 0 to 1023: it plays as count %u, %.1f Hz", note.line, note.written,
                  count, sound::hertz_of(count));
    } else if ((note.type == 'w' || note.type == 'p') && outside(note.value, note.written, sound::noise_setting_mask)) {
        value_say("line %d: noise setting %g is outside 0 to 3: it plays as %u", note.line, note.written,
                  static_cast<unsigned>(note.value) & sound::noise_setting_mask);
    }
    // Only the low bits are played: 16 becomes 0, the loudest, and -1 becomes 15, silence.
    if (outside(note.attenuation, note.written_attenuation, sound::silent)) {
        unsigned plays = static_cast<unsigned>(note.attenuation) & sound::attenuation_mask;
        value_say("line %d: attenuation %g is outside 0 to 15: it plays as %u%s", note.line, note.written_attenuation,
                  plays, plays == 0 ? ", the loudest" : plays == sound::silent ? ", silence" : "");
    }
    // The field's text is converted again so that the notice shows the number as written.
    if (note.duration < 0 || note.duration > sound::max_duration)
        value_say("line %d: duration %g is outside 0 to %d: it plays as %u ticks", note.line,
                  std::strtod(std::string(note.fields[2]).c_str(), nullptr), sound::max_duration,
                  static_cast<unsigned>(note.duration) & sound::end_mark);
}

void script_check::line_skipped(int line, std::string_view text)
{
    std::string_view shown = trimmed(text);
    if (shown.empty())
        return;
    std::size_t commas = 0;
    for (char c : text)
        commas += c == ',';
    // Lines without a comma are told apart by how they begin once leading blanks are gone. Two or
    // three commas make three or four fields, the right shape for a note, so the lack of a channel
    // is the reason given; other counts are reported as a wrong number of fields.
    if (commas == 0 && shown.front() == '#')
        slip_say("line %d: %s is no comment: \"#\" must begin the line", line, quoted(shown).c_str());
    else if (commas == 0 && (begins_with(shown, "tone") || begins_with(shown, "noise")))
        slip_say("line %d: %s starts no channel: tone or noise must begin the line", line, quoted(text.substr(0, text.find_first_of("\r\n"))).c_str());
    else if (commas == 0)
        slip_say("line %d: %s starts no channel: tone or noise?", line, quoted(shown).c_str());
    else if (commas == 2 || commas == 3)
        slip_say("line %d: a note before the first channel is skipped: tone or noise first?", line);
    else
        slip_say("line %d: a note line of %zu fields is skipped: a note has 3 or 4", line, commas + 1);
}

void script_check::type_defaulted(int line)
{
    slip_say("line %d: a note without a type reads as type a, a count", line);
}

void script_check::finish()
{
    if (values_said_ > notices_at_most)
        emit("main(): " + std::to_string(values_said_ - notices_at_most) + " more values do not fit\n");
    if (slips_said_ > notices_at_most)
        emit("main(): " + std::to_string(slips_said_ - notices_at_most) + " more lines are skipped or misread\n");
}

std::vector<std::uint8_t> script_compile_checked(const char* path, bool verbose)
{
    script_check check;
    // An error thrown here passes finish() by: the notices already emitted stay, without the
    // closing counts.
    std::vector<std::uint8_t> object = script_compile(path, verbose, &check);
    check.finish();
    return object;
}

}  // namespace sndpack
