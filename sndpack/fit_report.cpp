/*
 * Tells the user, as a script is read, which note values the chip will play differently, without
 * changing the note or the object. script_compile_fitted makes one fit_report, hands its watch()
 * to script_compile and calls finish() once the reading is over. Notices share the running count
 * in say(), which goes on past the limit so that finish() can give the number held back.
 */
#include "sndpack/fit_report.h"

#include <cstdarg>
#include <cstdio>

#include "format/sound_format.h"
#include "sndpack/compile.h"

namespace sndpack {
namespace {

constexpr int notices_at_most = 10;

// The chip's count as the object stores it (10 bits) and its pitch: a
// count of 0 sounds as 1024.
unsigned stored_count(int value) { return static_cast<unsigned>(value) & sound::count_mask; }

// A field read as value (rounded) from written lies outside 0..highest:
// past it once rounded, or written below 0 at all.
bool outside(int value, double written, int highest) { return value < 0 || value > highest || written < 0; }

double hertz_of(unsigned count)
{
    // Without the swap to 1024, a count of 0 would divide by zero and be shown as infinity.
    return sound::frequency_constant / (count == 0 ? sound::count_mask + 1 : count);
}

}  // namespace

void fit_report::say(const char* format, ...)
{
    // The count rises even when nothing is printed: after 13 calls ten notices are out and
    // finish() reports 3 more.
    if (said_++ >= notices_at_most)
        return;
    std::printf("%s(): ", "main");
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
}

void fit_report::operator()(const note_values& note)
{
    const double lowest = sound::frequency_constant / sound::count_mask;  // Hz, at count 1023
    unsigned count = stored_count(note.value);
    if (note.type == 'f') {
        // a count of 1024 is stored as 0, which the chip plays as 1024: it fits
        bool fits = note.value >= 1 && note.value <= static_cast<int>(sound::count_mask) + 1;
        // For type f, written is in hertz but value is already the count, so a low tone shows up
        // as a high count. 100 Hz reads as 1119, which is above 1024, and its low ten bits give
        // 95.
        if (!fits && note.written > 0 && note.value > 0)
            say("line %d: %g Hz is below the lowest tone (%.1f Hz): it plays as count %u, %.1f Hz", note.line,
                note.written, lowest, count, hertz_of(count));
        else if (!fits && note.written > 0)
            say("line %d: %g Hz is above the highest tone (%.0f Hz): it plays as count %u, %.1f Hz", note.line,
                note.written, sound::frequency_constant, count, hertz_of(count));
        else if (!fits)
            say("line %d: %g Hz is no tone: it plays as count %u, %.1f Hz", note.line, note.written, count,
                hertz_of(count));
    } else if (note.type == 'a' && outside(note.value, note.written, sound::count_mask)) {
        // A count written as -0.3 rounds to 0, which is in range, but it is still named because
        // outside() also looks at the written number.
        say("line %d: count %g is outside 0 to 1023: it plays as count %u, %.1f Hz", note.line, note.written, count,
            hertz_of(count));
    } else if ((note.type == 'w' || note.type == 'p') && outside(note.value, note.written, sound::noise_setting_mask)) {
        say("line %d: noise setting %g is outside 0 to 3: it plays as %u", note.line, note.written,
            static_cast<unsigned>(note.value) & sound::noise_setting_mask);
    }
    // This check stands apart from the chain above, so one note can give two notices.
    if (outside(note.attenuation, note.written_attenuation, sound::silent)) {
        // 16 keeps the low bits 0 and plays loudest; 31 keeps 15 and is silent.
        unsigned plays = static_cast<unsigned>(note.attenuation) & sound::attenuation_mask;
        say("line %d: attenuation %g is outside 0 to 15: it plays as %u%s", note.line, note.written_attenuation,
            plays, plays == 0 ? ", the loudest" : plays == sound::silent ? ", silence" : "");
    }
}

std::vector<std::uint8_t> script_compile_fitted(const char* path, bool verbose)
{
    fit_report report;
    std::vector<std::uint8_t> object = script_compile(path, verbose, report.watch());
    // Not reached if script_compile throws, so a failed script gets no closing total.
    report.finish();
    return object;
}

void fit_report::finish()
{
    if (said_ > notices_at_most)
        std::printf("%s(): %d more values do not fit\n", "main", said_ - notices_at_most);
}

}  // namespace sndpack
